/*
 * Probes the terrain on both sides of each axis point, then averages the probes along the piece
 * and turns the averages into a reach. The probe lists start afresh for each piece, so the
 * averaging never runs across from one piece to another. Missing terrain travels as NaN and drops
 * out of the averages.
 */
#include "marl-stage/corridor/side_reach.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double flat_reach_m = 8;
constexpr double steep_reach_m = 2;
constexpr double gentle_slope = 0.5;  // The reach shrinks from this slope to twice as much.
constexpr double reach_per_edge_gap = 1.5;
constexpr double other_road_m = 8;
constexpr size_t smoothing_points = 10;
constexpr double unknown = std::numeric_limits<double>::quiet_NaN();

/// The ground on one side of an axis point; NaN where the terrain is missing.
struct ReachProbe {
    // A probe left at its defaults counts as level ground in the slope average but is left out of
    // the gap average.
    double slope = 0;
    double edge_gap = unknown;  ///< Height between the road's edge and the ground just beside it.
};

// Hits on the same piece are ignored, so a road that bends back beside itself does not count as
// another road.
bool other_road_is_near(const Axis& axis, size_t piece, Vec2 point) {
    const AxisHits hits = axis.nearest(point.x, point.y, axis.max_width / 2 + other_road_m);
    return std::ranges::any_of(hits, [&](const AxisHit& hit) {
        return hit.piece != piece && hit.past_edge() < other_road_m && hit.beyond < other_road_m;
    });
}

/// `side` is 1 for the left and -1 for the right.
ReachProbe probe_side(const Axis& axis, const FloatGrid& terrain, size_t point, double side) {
    const AxisPiece& piece = axis.pieces[axis.piece[point]];
    // Spans both neighbours, or just one at an end of the piece. Taking the maximum before
    // subtracting 1 keeps the index from slipping into the previous piece or wrapping below 0.
    const Vec2 along =
        axis.points[std::min(point + 1, piece.end - 1)].xy() - axis.points[std::max(point, piece.first + 1) - 1].xy();
    const Vec2 outwards = left_of(along) / max_of(length(along), 1e-9) * side;
    const double half_width = axis.width[point] / 2;
    const auto past_edge = [&](double metres) { return axis.points[point].xy() + outwards * (half_width + metres); };
    const auto ground = [&](double metres) { return terrain.sample(past_edge(metres).x, past_edge(metres).y); };

    // The ground between two roads is theirs to shape, however steep.
    if (other_road_is_near(axis, axis.piece[point], past_edge(2.5))) return {};
    // Bank lifts the left edge and lowers the right one: with a half width of 4 and a bank of
    // 0.05, they lie 0.2 m above and below the axis.
    const double edge_z = axis.points[point].z + side * axis.bank[point] * half_width;
    return {.slope = std::abs(ground(5) - ground(1)) / 4, .edge_gap = std::abs(ground(0.25) - edge_z)};
}

double finite_mean(std::span<const ReachProbe> probes, double ReachProbe::*field) {
    double sum = 0;
    int count = 0;
    for (const ReachProbe& probe : probes) {
        if (!std::isfinite(probe.*field)) continue;
        sum += probe.*field;
        ++count;
    }
    return count > 0 ? sum / count : unknown;
}

double smoothed_reach(std::span<const ReachProbe> probes, size_t index) {
    // The window holds up to 21 probes and shrinks at the ends of the piece. Index 25 starts at
    // 15, and index 3 starts at 0 instead of wrapping.
    const size_t first = std::max(index, smoothing_points) - smoothing_points;
    const auto window = probes.subspan(first, std::min(index + smoothing_points + 1, probes.size()) - first);
    const double slope = finite_mean(window, &ReachProbe::slope);
    if (std::isnan(slope)) return flat_reach_m;
    // A slope of 0.5 gives 8 m, 0.75 gives 5 m and 1 gives 2 m.
    const double for_slope = mix(flat_reach_m, steep_reach_m, smoothstep((slope - gentle_slope) / gentle_slope));
    // A mean gap of 4 m asks for 6 m, which wins over a smaller reach for the slope.
    const double for_gap = min_of(reach_per_edge_gap * finite_mean(window, &ReachProbe::edge_gap), flat_reach_m);
    return max_of(for_slope, for_gap);
}

}  // namespace

std::vector<SideReach> side_reach(const Axis& axis, const FloatGrid& terrain) {
    std::vector<SideReach> reach;
    for (const AxisPiece& piece : axis.pieces) {
        std::vector<ReachProbe> left;
        std::vector<ReachProbe> right;
        for (size_t point = piece.first; point < piece.end; ++point) {
            left.push_back(probe_side(axis, terrain, point, 1));
            right.push_back(probe_side(axis, terrain, point, -1));
        }
        for (size_t i = 0; i < left.size(); ++i) reach.push_back({smoothed_reach(left, i), smoothed_reach(right, i)});
    }
    return reach;
}

}  // namespace marl::stage
