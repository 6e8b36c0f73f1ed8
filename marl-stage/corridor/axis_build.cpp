/*
 * Builds the road network from a route, in stages that depend on one another. The road before, the
 * stage and the road after become one line, which is weighted near junctions and then cut there
 * into main pieces. Joining arms follow as pieces of their own, after the main ones, because
 * `main_count` marks where the main points stop. The segments, cells, candidate index and
 * curvature are derived last, from the finished point lists.
 */
#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/earthworks.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/corridor/side_reach.hpp"

namespace marl::stage {
namespace {

constexpr double give_way_full_m = 20;  // From a junction, the main line gives way wholly this far,
constexpr double give_way_fade_m = 20;  // and less and less over this much more.
constexpr double lead_in_m = 8;
constexpr double width_blend_m = 20;

struct RoadPoint {
    Vec3 position;
    double width = 0;
    double bank = 0;
    // Borrowed from the route, or a literal; `add_piece` copies it into the axis's own strings.
    std::string_view surface;
    double junction = 0;
    uint8_t level = road_level::main;
};

/// The road before the start, the stage and the road after the finish, end to end.
struct MainLine {
    std::vector<RoadPoint> points;
    // Horizontal distance from the route's first point, negative on the road before it.
    std::vector<double> s;
    size_t start = 0;  ///< Index of the route's first point.
};

/// A point of the main line where a joining road carries the stage's road on.
struct Junction {
    // Index into `MainLine::points`, so the arm's own index plus `start`.
    size_t at = 0;
    bool gives_way_before = false;  ///< Otherwise the main line gives way after it.
};

double plan_distance(Vec3 from, Vec3 to) { return length(to.xy() - from.xy()); }

RoadPoint arm_point(const Arm& arm, size_t index) {
    // The bank list may be shorter than the centre line; points without a value lie flat.
    return {arm.center[index], arm.width, index < arm.bank.size() ? arm.bank[index] : 0.0, arm.surface};
}

const Arm* first_arm(const Route& route, ArmKind kind) {
    const auto arm = std::ranges::find(route.arms, kind, &Arm::kind);
    // Point 0 of such an arm is dropped in favour of the route's end point, so an arm of one point
    // would add nothing.
    return arm != route.arms.end() && arm->center.size() >= 2 ? &*arm : nullptr;
}

MainLine main_line_of(const Route& route) {
    MainLine line;
    if (const Arm* before = first_arm(route, ArmKind::Avant)) {
        // This arm is stored outward from the start, so it is walked backwards to run in the
        // direction of travel.
        for (size_t i = before->center.size() - 1; i >= 1; --i) line.points.push_back(arm_point(*before, i));
    }
    line.start = line.points.size();
    for (size_t i = 0; i < route.center.size(); ++i) {
        line.points.push_back({route.center[i], route.width[i], i < route.bank.size() ? route.bank[i] : 0.0,
                               i < route.surface.size() ? std::string_view(route.surface[i]) : "gravel"});
    }
    if (const Arm* after = first_arm(route, ArmKind::Apres)) {
        for (size_t i = 1; i < after->center.size(); ++i) line.points.push_back(arm_point(*after, i));
    }

    line.s.resize(line.points.size());
    for (size_t i = 1; i < line.points.size(); ++i) {
        line.s[i] = line.s[i - 1] + plan_distance(line.points[i - 1].position, line.points[i].position);
    }
    // Copied before the loop, which changes that very element: raw distances 0, 30, 130 with the
    // start at 30 become -30, 0, 100.
    const double before_start = line.s[line.start];
    for (double& s : line.s) s -= before_start;
    return line;
}

std::vector<Junction> find_junctions(const Route& route, const MainLine& line) {
    std::vector<Junction> junctions;
    for (const Arm& arm : route.arms) {
        if (arm.kind != ArmKind::Embranchement || !arm.continues) continue;
        // Only points strictly inside the stage cut the main line. A cut at a first point with no
        // road before it would leave a piece of one point.
        if (arm.at == 0 || arm.at + 1 >= route.center.size()) continue;
        junctions.push_back({arm.at + line.start, arm.continues == ArmKind::Apres});
    }
    // A point must be cut once only, or a piece of one point would lie between the two cuts. As
    // the sort is stable, the first such arm in route order decides which side gives way.
    std::ranges::stable_sort(junctions, {}, &Junction::at);
    junctions.erase(std::ranges::unique(junctions, {}, &Junction::at).begin(), junctions.end());
    return junctions;
}

void weigh_junction(MainLine& line, const Junction& junction) {
    // Stepping back from the first point wraps around and ends the loop too.
    for (size_t i = junction.at; i < line.points.size(); junction.gives_way_before ? --i : ++i) {
        // At 30 m from the junction the fade is 0.5 and the weight 2 * 0.5 = 1; from 40 m on
        // nothing is changed.
        const double fade = (std::abs(line.s[i] - line.s[junction.at]) - give_way_full_m) / give_way_fade_m;
        if (fade >= 1) break;
        // Where the fades of two junctions overlap, the stronger one holds, whichever is applied
        // first.
        line.points[i].junction = max_of(line.points[i].junction, road_level::giving_way * (1 - smoothstep(fade)));
    }
}

void add_piece(Axis& axis, std::span<const RoadPoint> points, double start_s, AxisPiece piece) {
    piece.first = axis.points.size();
    piece.end = piece.first + points.size();
    for (const RoadPoint& point : points) {
        const bool starts = axis.points.size() == piece.first;
        // Must come before the point is pushed, while `points.back()` is still the previous point.
        axis.s.push_back(starts ? start_s : axis.s.back() + plan_distance(axis.points.back(), point.position));
        axis.points.push_back(point.position);
        axis.width.push_back(point.width);
        axis.bank.push_back(point.bank);
        axis.surface.emplace_back(point.surface);
        axis.junction.push_back(point.junction);
        axis.level.push_back(point.level);
        // The index that the piece will get, since it is itself added only after the loop.
        axis.piece.push_back(static_cast<uint32_t>(axis.pieces.size()));
        axis.max_width = max_of(axis.max_width, point.width);
    }
    axis.pieces.push_back(piece);
}

void add_main_pieces(Axis& axis, const MainLine& line, std::span<const Junction> junctions) {
    // Junctions at 40 and 90 on a line of 200 points give the pieces 0 to 40, 40 to 90 and 90 to
    // 199, 202 points in total because both pieces hold the junction point.
    for (size_t i = 0; i <= junctions.size(); ++i) {
        const bool is_first = i == 0;
        const bool is_last = i == junctions.size();
        const size_t first = is_first ? 0 : junctions[i - 1].at;
        const size_t last = is_last ? line.points.size() - 1 : junctions[i].at;

        std::vector<RoadPoint> points(line.points.data() + first, line.points.data() + last + 1);
        // The shared point was weighted once for both sides. Here it gets the full weight in the
        // piece that gives way and 0 in the one that carries straight on.
        if (!is_first) points.front().junction = junctions[i - 1].gives_way_before ? 0 : road_level::giving_way;
        if (!is_last) points.back().junction = junctions[i].gives_way_before ? road_level::giving_way : 0;
        // The level switches where the smooth weight passes halfway, about 30 m from the junction.
        for (RoadPoint& point : points) point.level = point.junction > 1 ? road_level::giving_way : road_level::main;
        add_piece(axis, points, line.s[first], {.open_start = is_first, .open_end = is_last, .main = true});
    }
    axis.main_count = axis.points.size();
}

/// The last metres of the main line that run into a continuing arm, up to the junction point.
std::vector<RoadPoint> lead_in(const MainLine& line, size_t at, bool against_main_line) {
    std::vector<RoadPoint> points;
    for (size_t i = at; i < line.points.size(); against_main_line ? ++i : --i) {
        // The junction point itself is at distance 0 and so is taken even if its neighbour is
        // farther than the limit.
        if (std::abs(line.s[i] - line.s[at]) > lead_in_m) break;
        points.push_back(line.points[i]);
        // Bank is measured across the direction of travel.
        if (against_main_line) points.back().bank = -points.back().bank;
    }
    // Collected outward from the junction; the arm needs them running towards it, with the
    // junction point last.
    std::ranges::reverse(points);
    return points;
}

void add_joining_piece(Axis& axis, const MainLine& line, const Arm& arm) {
    const size_t at = arm.at + line.start;
    // Either way the list ends at the point where the arm begins, which is why the loop below
    // starts at the arm's point 1.
    std::vector<RoadPoint> points =
        arm.continues ? lead_in(line, at, arm.continues == ArmKind::Apres) : std::vector{arm_point(arm, 0)};
    const double start_width = points.back().width;
    double along = 0;
    for (size_t i = 1; i < arm.center.size(); ++i) {
        along += plan_distance(arm.center[i - 1], arm.center[i]);
        points.push_back(arm_point(arm, i));
        // The width starts from the one at the junction: a 6 m road meeting a 4 m arm is 5 m wide
        // after 10 m and 4 m after 20 m.
        points.back().width = mix(start_width, arm.width, smoothstep(along / width_blend_m));
    }
    for (RoadPoint& point : points) {
        // Overrides the lead-in's points as well, so the piece has a single surface and level
        // throughout.
        point.surface = arm.surface;
        point.level = arm.continues ? road_level::continuing_arm : road_level::side_arm;
        point.junction = point.level;
    }
    // Distances count from the piece's first point, so with a lead-in the junction lies a few
    // metres along.
    add_piece(axis, points, 0, {.open_end = !arm.back});
}

/// The turn between the segments two before and two after a point, over the distance between their middles.
double curvature_at(const Axis& axis, size_t point) {
    const AxisPiece& piece = axis.pieces[axis.piece[point]];
    // A piece's last point starts no segment.
    if (point + 1 == piece.end) return 0;
    // Taking the maximum before subtracting keeps the unsigned index from wrapping and stops at
    // the piece's first segment: point 1 of a ten-point piece compares segments 0 and 3.
    const size_t before = std::max(point, piece.first + 2) - 2;
    const size_t after = std::min(point + 2, piece.end - 2);
    // A piece of two points has a single segment and so no turn.
    if (before == after) return 0;

    const auto heading = [&](size_t segment) {
        const Vec3 along = axis.points[segment + 1] - axis.points[segment];
        return std::atan2(along.y, along.x);
    };
    // Wraps the turn to within half a circle. From 170° to -170° the difference is -340°; plus
    // 540° that is 200°, less 180° a left turn of 20°. The 3 * pi keeps the argument of `fmod`
    // positive.
    const double turn = std::fmod(heading(after) - heading(before) + 3 * pi, 2 * pi) - pi;
    const double run = ((axis.s[after] + axis.s[after + 1]) - (axis.s[before] + axis.s[before + 1])) / 2;
    return turn / max_of(run, 1e-6);
}

}  // namespace

Axis Axis::build(const Route& route) {
    MainLine line = main_line_of(route);
    const std::vector<Junction> junctions = find_junctions(route, line);
    for (const Junction& junction : junctions) weigh_junction(line, junction);

    Axis axis;
    axis.main_length = line.s[line.start + route.center.size() - 1];
    add_main_pieces(axis, line, junctions);
    for (const Arm& arm : route.arms) {
        if (arm.kind == ArmKind::Embranchement) add_joining_piece(axis, line, arm);
    }

    axis.segments = axis_segments(axis.points, axis.piece, axis.pieces);
    axis.cells = PointCells(axis.points);
    // The radius needs the widest road of the whole network, known once the last piece is in.
    axis.candidate_index = index_candidates(axis, axis.max_width / 2 + earthworks_extent_m);
    // Fills in the default 8 m on both sides, which stand when the route has no terrain.
    axis.reach.resize(axis.points.size());
    for (size_t point = 0; point < axis.points.size(); ++point) axis.curvature.push_back(curvature_at(axis, point));
    axis.candidate_index.clear_of_tight_bends = cells_clear_of_tight_bends(axis);
    if (route.terrain) axis.reach = side_reach(axis, *route.terrain);
    return axis;
}

}  // namespace marl::stage
