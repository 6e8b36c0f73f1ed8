/*
 * Decides what covers each point of the ground, and derives forest polygons, canopy heights and
 * aerial colours from it. All three read the same plots, whose woods and clearings come from
 * hashes of the plot's indices, so they agree without stored state. Polygons are laid out in plots
 * and bent into metres by from_plots, while heights and colours take a point in metres back
 * through to_plots. Roads and the river clear single points but leave the polygons whole.
 */
#include "standin/geodata/cover.hpp"

#include "marl-base/math.hpp"
#include "standin/geodata/roads.hpp"

namespace standin::valley {
namespace {

constexpr double plot_m = 120;
constexpr double clearing_half_size = 0.16;  // Of a plot.
constexpr double meadow_half_width_m = 130;
constexpr double tree_line_m = 2600;  // From the river.
constexpr double tree_spacing_m = 7;
constexpr double crown_radius_m = 4;
constexpr double cleared_verge_m = 3;

struct Species {
    std::string_view code;
    std::string_view essence;
    double height_m;
    bool pointed;
    Vec3 colour;
};

/// From the floor of the valley up to the tree line.
constexpr Species species[] = {
    {"FP", "Peuplier", 24, false, {92, 124, 66}},
    {"FF1-00-00", "Feuillus", 17, false, {72, 106, 52}},
    {"FF31", "Mixte", 19, false, {64, 98, 52}},
    {"FF2-52-52", "Pin sylvestre", 16, true, {58, 88, 56}},
    {"FF2G61-61", "Sapin, épicéa", 26, true, {42, 74, 50}},
    {"FF2-63-63", "Mélèze", 18, true, {84, 112, 58}},
    {"LA4", "NC", 1, false, {112, 116, 72}},
};

/// The land is a square grid of plots, bent by two shears so that no edge is straight.
Vec2 to_plots(Vec2 point) {
    point.x += 26 * std::sin(point.y / 57);
    point.y += 22 * std::sin(point.x / 71);
    return point / plot_m;
}

// Undoes to_plots by taking the shears back in reverse order. to_plots moved y by a sine of the x
// it had already moved, so y has to be restored while x is still sheared.
Vec2 from_plots(Vec2 plots) {
    Vec2 point = plots * plot_m;
    point.y -= 22 * std::sin(point.x / 71);
    point.x -= 26 * std::sin(point.y / 57);
    return point;
}

struct Plot {
    int i = 0;
    int j = 0;

    [[nodiscard]] Vec2 centre() const { return {i + 0.5, j + 0.5}; }
    [[nodiscard]] bool has_clearing() const { return scatter(i, j, 12) < 0.15; }

    /// Null for a meadow.
    [[nodiscard]] const Species* wood() const {
        // Measured from the axis of the grid, not from the winding river. The last wooded row to
        // the north is 21, with its centre at 21.5 × 120 = 2580 m.
        const double from_river_m = std::abs(centre().y) * plot_m;
        if (from_river_m > tree_line_m) return nullptr;
        const double wooded_share = from_river_m < meadow_half_width_m ? 0.1 : 0.66 + 0.5 * noise(centre(), 4, 13);
        if (scatter(i, j, 10) > wooded_share) return nullptr;
        const double rank = (from_river_m / tree_line_m + 0.3 * scatter(i, j, 11)) * std::size(species);
        // At 1260 m the rank lies between 3.4 and 5.5, so neighbouring plots mix species. At 2580
        // m it runs from 6.9 to 9.1 while the last index is 6, hence the bound.
        return &species[std::min(to_int<size_t>(rank), std::size(species) - 1)];
    }
};

Plot plot_at(Vec2 plots) { return {floor_to<int>(plots.x), floor_to<int>(plots.y)}; }

const Species* wood_at(Vec2 plots) {
    const Plot plot = plot_at(plots);
    const Vec2 off_centre = plots - plot.centre();
    const bool in_middle = max_of(std::abs(off_centre.x), std::abs(off_centre.y)) < clearing_half_size;
    return in_middle && plot.has_clearing() ? nullptr : plot.wood();
}

// Takes four points on each side in plots and then bends them, so that the polygon follows the
// curved edge; the closing point makes 17. Neighbouring plots bend the same points on their common
// edge, which leaves no gap between them.
std::vector<Vec2> square_ring(Vec2 centre, double half_size) {
    std::vector<Vec2> ring;
    for (Vec2 corner{-half_size, -half_size}; ring.size() < 16; corner = left_of(corner)) {
        for (const double t : {0.0, 0.25, 0.5, 0.75})
            ring.push_back(from_plots(centre + mix(corner, left_of(corner), t)));
    }
    ring.push_back(ring.front());
    return ring;
}

/// The tallest of the crowns over `point`, as a share of the height of the species.
double crown_share(Vec2 point, const Species& wood) {
    // One trunk stands in each 7 m cell, at least a tenth of a cell from its sides. The half cell
    // shift selects the two by two cells nearest to the point; a trunk in another cell is at least
    // 0.6 × 7 = 4.2 m away, more than a crown's radius.
    const Plot first = plot_at(point / tree_spacing_m - Vec2{0.5, 0.5});
    double tallest = 0;
    for (const int64_t j : {int64_t{first.j}, int64_t{first.j} + 1}) {
        for (const int64_t i : {int64_t{first.i}, int64_t{first.i} + 1}) {
            const Vec2 trunk{static_cast<double>(i) + 0.1 + 0.8 * scatter(i, j, 20),
                             static_cast<double>(j) + 0.1 + 0.8 * scatter(i, j, 21)};
            const double out = length(point - trunk * tree_spacing_m) / crown_radius_m;
            if (out >= 1) continue;
            // A pointed crown falls to 0.3 of its top at the rim, a round one to 0.55. Trees reach
            // 0.7 to 1.1 of the species' height, so the share can exceed 1.
            tallest = max_of(tallest,
                             (0.7 + 0.4 * scatter(i, j, 22)) * (wood.pointed ? 1 - 0.7 * out : 1 - 0.45 * out * out));
        }
    }
    return tallest;
}

bool kept_clear(Vec2 point, const std::optional<Roadside>& road) {
    return (road && road->works != Works::Tunnel && road->beyond_edge_m < cleared_verge_m) || in_river(point);
}

Vec3 open_ground_colour(Vec2 point, Plot plot) {
    constexpr Vec3 lush{104, 138, 70};
    constexpr Vec3 dry{150, 152, 92};
    constexpr Vec3 scree{150, 146, 138};
    if (std::abs(point.y) < tree_line_m) return mix(lush, dry, scatter(plot.i, plot.j, 14));
    return mix(dry, scree, smoothstep((std::abs(point.y) - tree_line_m) / 2500 + noise(point, 900, 15)));
}

Vec3 surface_colour(Vec2 point) {
    constexpr Vec3 asphalt{112, 112, 116};
    constexpr Vec3 gravel{182, 172, 150};
    constexpr Vec3 water{84, 122, 132};
    const auto road = roadside(point);
    // The road is tested before the river, so a bridge shows its deck and not the water.
    if (road && road->works != Works::Tunnel && road->beyond_edge_m < 0) return road->paved ? asphalt : gravel;
    if (in_river(point)) return water;
    const Vec2 plots = to_plots(point);
    const Species* wood = kept_clear(point, road) ? nullptr : wood_at(plots);
    if (wood) return wood->colour * (0.55 + 0.7 * crown_share(point, *wood));
    return open_ground_colour(point, plot_at(plots)) * (1 + 0.06 * noise(point, 5, 16));
}

}  // namespace

std::vector<Stand> stands_in(Vec2 south_west, Vec2 north_east) {
    constexpr Vec2 mapped{60'000, tree_line_m};
    // The limits keep the loops short for a huge box. Dividing by plot_m ignores the shears, which
    // move a point by at most 26 m along an axis, so one extra plot on each side makes up for it.
    const Plot first = plot_at(Vec2{max_of(south_west.x, -mapped.x), max_of(south_west.y, -mapped.y)} / plot_m);
    const Plot last = plot_at(Vec2{min_of(north_east.x, mapped.x), min_of(north_east.y, mapped.y)} / plot_m);
    std::vector<Stand> stands;
    for (int j = first.j - 1; j - 1 <= last.j; ++j) {
        for (int i = first.i - 1; i - 1 <= last.i; ++i) {
            const Plot plot{i, j};
            const Species* wood = plot.wood();
            if (!wood) continue;
            stands.push_back({wood->code, wood->essence, {square_ring(plot.centre(), 0.5)}});
            if (plot.has_clearing()) stands.back().rings.push_back(square_ring(plot.centre(), clearing_half_size));
        }
    }
    return stands;
}

double canopy_height(Vec2 point) {
    const Species* wood = wood_at(to_plots(point));
    return wood && !kept_clear(point, roadside(point)) ? wood->height_m * crown_share(point, *wood) : 0;
}

std::array<uint8_t, 3> aerial_colour(Vec2 point) {
    const Vec3 colour = surface_colour(point);
    // Each channel fits a byte: the brightest wood reaches 124 × 1.32, about 164, and the gravel's
    // 182 is the highest value.
    return {to_int<uint8_t>(colour.x), to_int<uint8_t>(colour.y), to_int<uint8_t>(colour.z)};
}

}  // namespace standin::valley
