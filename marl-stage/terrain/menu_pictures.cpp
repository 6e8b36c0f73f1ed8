/*
 * Draws the route map, the stage map and the height profile from samples of the road's axis.
 * draw_menu_pictures checks the splits first, because the sampling and scaling after it rely on a
 * positive length and a start before the finish. Lines, marks and label places on the maps all use
 * one set of points, already in pixels. Both maps come from one canvas, painted in layers, so the
 * order of the calls decides what ends up on top; the profile has a canvas of its own.
 */
#include "marl-stage/terrain/menu_pictures.hpp"

#include <algorithm>

#include "marl-base/heading.hpp"
#include "marl-stage/terrain/canvas.hpp"

// Lengths are in pixels, unless their name says otherwise.

namespace marl::stage {
namespace {

constexpr Paint white{1, 1, 1, 1};
constexpr Paint black{0, 0, 0, 1};
constexpr Paint red{220 / 255.0f, 26 / 255.0f, 22 / 255.0f, 1};

constexpr double finish_tolerance_m = 1;

constexpr size_t map_size = 800;
constexpr double route_extent = 772;
constexpr double sample_spacing_m = 2;
constexpr size_t max_samples = 200000;
constexpr double road_half_width = 4.5;
constexpr double mark_radius = 12.5;
constexpr double mark_core_radius = 9.5;

constexpr double label_distances[] = {30, 42};
constexpr double label_turns[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5, 6};  ///< Twelfths of a circle.
constexpr double label_clearance = 6;

constexpr Vec2 arrow_size{34, 34};
constexpr double arrow_look_ahead = 40;
constexpr float arrow_outline_opacity = 0.8f;

constexpr Vec2 flag_size{36, 27};
constexpr Vec2 flag_offset{8, 20};
constexpr double flag_square = 9;
constexpr double flag_corner_radius = 3;

constexpr size_t profile_width = 306;
constexpr size_t profile_height = 142;
constexpr double profile_bottom = 126;
constexpr double profile_range = 122;
constexpr double profile_half_width = 2;
constexpr double min_height_range_m = 0.5;
constexpr size_t max_samples_a_column = 1000;

struct MapLines {
    std::vector<Vec2> route;
    std::vector<Vec2> stage;
};

MapLines project_on_map(const Axis& axis, double start, double finish) {
    // About one sample every 2 m: 1001 m give 501 intervals, each slightly shorter than that.
    // Beyond 400 km the cap makes them longer.
    const size_t intervals = clamp(ceil_to<size_t>(axis.main_length / sample_spacing_m), 2, max_samples);
    MapLines lines{.stage = {axis.sample(start).position}};
    Rect box;
    for (size_t k = 0; k <= intervals; ++k) {
        const double distance = static_cast<double>(k) * axis.main_length / static_cast<double>(intervals);
        box.include(lines.route.emplace_back(axis.sample(distance).position));
        // Strict comparisons, as the exact start and finish are added separately and would
        // otherwise appear twice when a sample falls on them.
        if (distance > start && distance < finish) lines.stage.push_back(lines.route.back());
    }
    lines.stage.push_back(axis.sample(finish).position);

    // One scale for both directions keeps the road's shape: a box of 3860 m by 1000 m gets 0.2
    // pixels a metre. The 1.0 avoids a division by zero.
    const double scale = route_extent / std::max({box.size().x, box.size().y, 1.0});
    for (std::vector<Vec2>* line : {&lines.route, &lines.stage}) {
        for (Vec2& point : *line) {
            const Vec2 offset = (point - box.centre()) * scale;
            // Rows grow downwards while y grows to the north, hence the minus.
            point = {map_size / 2.0 + offset.x, map_size / 2.0 - offset.y};
        }
    }
    return lines;
}

void paint_line(Canvas& canvas, std::span<const Vec2> points, double half_width, const Paint& paint) {
    Coverage line = canvas.new_coverage();
    line.draw_line(points, half_width);
    canvas.fill(line, paint);
}

void paint_mark(Canvas& canvas, Vec2 centre, const Paint& ring, const Paint& core) {
    // A line whose two ends coincide gives a disc. The smaller core on top leaves a ring 3 pixels
    // wide.
    paint_line(canvas, std::array{centre, centre}, mark_radius, ring);
    paint_line(canvas, std::array{centre, centre}, mark_core_radius, core);
}

/// Places for a label around `point`, the best first: near it, and in the direction `towards`.
std::vector<Rect> label_candidates(Vec2 point, Vec2 towards, Vec2 size) {
    std::vector<Rect> boxes;
    // Every direction at the near distance comes before the far one, and the turns go out from
    // `towards` on alternate sides. The order matters, as choose_label_box takes the first box
    // that is clear enough.
    for (const double distance : label_distances) {
        for (const double turn : label_turns) {
            const double angle = heading_of(towards) + turn * pi / 6;
            const Vec2 centre = point + direction_at(angle) * distance;
            boxes.push_back({centre - size / 2, centre + size / 2});
        }
    }
    return boxes;
}

// Clamping the point to the box gives the box's nearest point, so the distance is 0 inside.
double distance_to_box(Vec2 point, const Rect& box) {
    return length(point - Vec2{clamp(point.x, box.min.x, box.max.x), clamp(point.y, box.min.y, box.max.y)});
}

/// The first box that stays on the map and clear of the road; failing that, the clearest.
Rect choose_label_box(std::span<const Vec2> route, std::span<const Rect> candidates) {
    Rect best;
    double best_clearance = -infinity;
    for (const Rect& box : candidates) {
        const bool on_map = min_of(box.min.x, box.min.y) >= 1 && max_of(box.max.x, box.max.y) <= map_size - 1;
        // A box off the map starts at minus infinity, which no route point can raise, so it loses
        // to any box on the map.
        double clearance = on_map ? infinity : -infinity;
        for (const Vec2 point : route) clearance = min_of(clearance, distance_to_box(point, box) - road_half_width);
        if (clearance >= label_clearance) return box;
        // With >=, even a box at minus infinity replaces the empty initial one, so some candidate
        // is returned when all lie off the map. Among equals the last wins.
        if (clearance >= best_clearance) std::tie(best, best_clearance) = std::pair(box, clearance);
    }
    return best;
}

void paint_start_arrow(Canvas& canvas, const MapLines& lines) {
    const Vec2 start = lines.stage.front();
    // The search stops before the last point, so a stage that stays within 40 pixels of its start
    // yields the finish, not the end iterator.
    const Vec2 ahead = *std::find_if(lines.stage.begin(), lines.stage.end() - 1,
                                     [&](Vec2 point) { return length(point - start) >= arrow_look_ahead; });
    // The lower bound avoids 0/0 when both points coincide; the direction is then zero.
    const Vec2 forward = (ahead - start) / max_of(length(ahead - start), 1e-9);
    // Left as seen in the picture, where y points down: heading up, (0, -1), gives (-1, 0).
    const Vec2 left{forward.y, -forward.x};
    const Vec2 centre = choose_label_box(lines.route, label_candidates(start, left, arrow_size)).centre();
    // The tip, one tail, the notch between the tails, the other tail: in this order they go round
    // the arrow's edge.
    const std::array corners{centre + 16 * forward, centre - 14 * forward + 13 * left, centre - 6 * forward,
                             centre - 14 * forward - 13 * left};

    Coverage outline = canvas.new_coverage();
    outline.fill_quad(corners, 1);
    canvas.fill(outline, black, arrow_outline_opacity);
    Coverage body = canvas.new_coverage();
    body.fill_quad(corners, 0);
    canvas.fill(body, white);
}

void paint_finish_flag(Canvas& canvas, const MapLines& lines) {
    const Vec2 finish = lines.stage.back();
    std::vector<Rect> candidates = label_candidates(finish, {1, 1}, flag_size);
    // The fixed offset goes in front of the generated places, so it wins whenever it is clear.
    candidates.insert(candidates.begin(), {finish + flag_offset, finish + flag_offset + flag_size});
    const Vec2 place = choose_label_box(lines.route, candidates).min;
    // Whole pixels keep the edges of the 9-pixel squares, four across and three down, on pixel
    // borders.
    const Vec2 corner{std::round(place.x), std::round(place.y)};

    const Vec2 inset{flag_corner_radius, flag_corner_radius};
    const Rect core{corner + inset, corner + flag_size - inset};
    Coverage flag = canvas.new_coverage();
    // The core is the flag less 3 pixels on each side. Covering what lies within 3 pixels of it
    // restores the full size with rounded corners.
    flag.cover(core, flag_corner_radius, [&](Vec2 point) { return distance_to_box(point, core); });

    const auto square_of = [](size_t pixel, double origin) {
        return floor_to<int64_t>((static_cast<double>(pixel) + 0.5 - origin) / flag_square);
    };
    for (size_t y = 0; y < map_size; ++y) {
        for (size_t x = 0; x < map_size; ++x) {
            if (flag.at(x, y) == 0) continue;
            canvas.blend(x, y, (square_of(x, corner.x) + square_of(y, corner.y)) % 2 == 0 ? white : black,
                         flag.at(x, y));
        }
    }
}

/// The mean height of the road in each column of the profile.
std::vector<double> column_heights(const Axis& axis, double start, double finish) {
    const double span_m = finish - start;
    // Enough samples to lie at most 1 m apart, up to the cap: a span of 3060 m makes columns of 10
    // m with 10 samples each.
    const double samples = clamp(std::ceil(span_m / profile_width), 1, max_samples_a_column);
    std::vector<double> heights;
    for (double column = 0; column < profile_width; ++column) {
        // Samples sit in the middle of equal parts of the column. In that example column 0 reads
        // 0.5, 1.5 and so on to 9.5 m after the start, so none falls outside the timed part.
        double sum = 0;
        for (double k = 0; k < samples; ++k)
            sum += axis.sample(((k + 0.5) / samples + column) * span_m / profile_width + start).z;
        heights.push_back(sum / samples);
    }
    return heights;
}

enum class Stroke { Solid, Dashed };

void draw_gridline(Canvas& canvas, size_t row, float opacity, Stroke stroke) {
    // The fainter row above makes the line look 1.375 pixels thick. It also means that `row` must
    // be at least 1.
    constexpr float coverage_above = 0.375f;
    for (size_t x = 0; x + 1 < profile_width; ++x) {
        // Dashes and gaps are 5 pixels each, but the shift by 2 cuts the first dash to columns 0
        // to 2; the next covers 8 to 12.
        if (stroke == Stroke::Dashed && (x + 2) % 10 > 4) continue;
        canvas.blend(x, row - 1, white, coverage_above * opacity);
        canvas.blend(x, row, white, opacity);
    }
}

Image draw_elevation(const Axis& axis, double start, double finish) {
    const std::vector<double> heights = column_heights(axis, start, finish);
    const auto [lowest, highest] = std::ranges::minmax(heights);
    std::vector<Vec2> points;
    for (const double height : heights) {
        // A nearly flat stage is drawn at mid-height, which avoids 0/0 and keeps tiny bumps from
        // filling the picture. Otherwise the lowest column lies at 126 and the highest at 4.
        const double level = highest - lowest < min_height_range_m ? 0.5 : (height - lowest) / (highest - lowest);
        points.push_back({static_cast<double>(points.size()) + 0.5, profile_bottom - level * profile_range});
    }

    Canvas canvas(profile_width, profile_height);
    draw_gridline(canvas, 1, 1.0f, Stroke::Dashed);
    draw_gridline(canvas, 67, 0.5f, Stroke::Dashed);
    draw_gridline(canvas, 129, 1.0f, Stroke::Dashed);
    draw_gridline(canvas, 140, 1.0f, Stroke::Solid);
    paint_line(canvas, points, profile_half_width, red);
    return canvas.to_rgba8();
}

}  // namespace

Result<MenuPictures> draw_menu_pictures(const Axis& axis, std::span<const double> splits) {
    // Stated as what must hold, so a NaN at either end fails too. Splits between the first and the
    // last aren't looked at. The last may lie up to 1 m past the axis's end.
    const bool on_axis = !splits.empty() && axis.main_length > 0 && splits.front() >= 0 &&
                         splits.back() > splits.front() && splits.back() <= axis.main_length + finish_tolerance_m;
    if (!on_axis) return invalid("images du menu", "tracé hors de l'axe");

    const MapLines lines = project_on_map(axis, splits.front(), splits.back());
    Canvas map(map_size, map_size);
    paint_line(map, lines.route, road_half_width, white);
    // Has to be taken before the stage is painted over the same canvas.
    Image route_map = map.to_rgba8();

    paint_line(map, lines.stage, road_half_width, red);
    paint_start_arrow(map, lines);
    paint_mark(map, lines.stage.front(), red, white);
    paint_mark(map, lines.stage.back(), white, red);
    paint_finish_flag(map, lines);
    return MenuPictures{std::move(route_map), map.to_rgba8(), draw_elevation(axis, splits.front(), splits.back())};
}

}  // namespace marl::stage
