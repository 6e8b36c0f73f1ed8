/*
 * Cuts one piece of the axis into cross-sections and trims their sides so that neighbouring
 * sections do not cross in a bend. Distances are chosen first, closer together where the road
 * turns, and a station is made for each. The trimming needs the finished list: it first shortens
 * `outer` pair by pair, then pulls the other side distances within it.
 */
#include "marl-stage/corridor/road_sections.hpp"

#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double section_spacing_m = 0.5;
constexpr double max_turn_per_section = to_radians(10);
constexpr int max_sections_per_step = 16;

std::vector<double> section_distances(const Axis& axis, size_t piece) {
    const double start = axis.s[axis.pieces[piece].first];
    const double end = axis.s[axis.pieces[piece].end - 1];
    const auto steps = ceil_to<size_t>((end - start) / section_spacing_m);

    std::vector<double> distances{start};
    for (size_t step = 1; step <= steps; ++step) {
        const double from = distances.back();
        // Measured from the start, so rounding does not build up. A piece 1.2 m long gets steps
        // that end at 0.5, 1.0 and 1.2 m.
        const double to = min_of(start + section_spacing_m * static_cast<double>(step), end);
        if (from >= to) continue;
        const Vec2 before = road_direction(axis, piece, from);
        const Vec2 after = road_direction(axis, piece, to);
        const double turn = std::abs(std::atan2(cross(before, after), dot(before, after)));
        // A turn of 25 degrees within one step gives 3 equal parts; a straight step gives 1.
        const int count = clamp(ceil_to<int>(turn / max_turn_per_section), 1, max_sections_per_step);
        for (int i = 1; i <= count; ++i) distances.push_back(from + (to - from) * i / count);
    }
    return distances;
}

/// The two sides meet this far out, if both distances are positive.
void stop_at_crossing(StationSide& one, double one_distance, StationSide& other, double other_distance) {
    if (one_distance <= 0 || other_distance <= 0) return;
    // A crossing beyond both sides changes nothing. With both outers at 10 m and distances of 6
    // and 12 m, the first side stops at 6, the second stays at 10, and both are marked short.
    if (one_distance >= one.outer && other_distance >= other.outer) return;
    one.outer = min_of(one.outer, one_distance);
    other.outer = min_of(other.outer, other_distance);
    one.is_short = other.is_short = true;
}

void shorten_in_bend(Station& from, Station& to) {
    const double turn = cross(to.normal, from.normal);
    if (from.skip || to.skip || std::abs(turn) < 1e-9) return;
    // Solves for the point that both section lines pass through, as a signed offset along each
    // normal. Left is positive, hence the negated values for the right side. Near-parallel
    // sections were turned away above, as they would divide by almost zero.
    const double from_offset = cross(to.normal, to.position - from.position) / turn;
    const double to_offset = cross(from.normal, to.position - from.position) / turn;
    stop_at_crossing(from.right, -from_offset, to.right, -to_offset);
    stop_at_crossing(from.left, from_offset, to.left, to_offset);
}

void keep_within_outer(StationSide& side, double half_width) {
    side.edge = min_of(side.edge, side.outer);
    side.inner = min_of(side.inner, side.outer);
    // Uses the edge already cut above. With a half width of 3 m and the edge cut from 4 to 3.5 m,
    // a widening of 1 m becomes 0.5 m.
    side.widening = min_of(side.widening, max_of(side.edge - half_width, 0));
}

}  // namespace

std::vector<Station> road_sections(const Axis& axis, size_t piece, std::span<const SurfaceClass> classes) {
    StationContext context{axis, piece, classes};
    std::vector<Station> stations;
    for (const double s : section_distances(axis, piece)) {
        const Station next = station(context, s);
        if (stations.empty()) {
            stations.push_back(next);
        } else {
            refine_stations(context, stations.back(), next, 0, stations);
        }
    }
    // All pairs come before any clamping, because a station's `outer` can still shrink when it
    // meets its next neighbour.
    for (size_t i = 1; i < stations.size(); ++i) shorten_in_bend(stations[i - 1], stations[i]);
    for (Station& section : stations) {
        keep_within_outer(section.right, section.half_width);
        keep_within_outer(section.left, section.half_width);
    }
    return stations;
}

}  // namespace marl::stage
