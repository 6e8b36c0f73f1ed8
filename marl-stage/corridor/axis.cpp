/*
 * Turns a distance along the road into a place on it and the road's values there. A lookup narrows
 * from the main line to a piece, then to a segment and a fraction of it, and mixes the values of
 * the segment's two end points. The binary searches rely on `s` never decreasing within the range
 * searched.
 */
#include "marl-stage/corridor/axis.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double least_length_m = 1e-9;

/// The point, of those from `first` to `end`, that starts the segment holding `distance`.
size_t last_point_up_to(const std::vector<double>& s, size_t first, size_t end, double distance) {
    // Starting one past `first` keeps the result at `first` or later. With `s` of 0, 10 and 20,
    // distance 10 gives the second point, not the first.
    const double* after = std::upper_bound(s.data() + first + 1, s.data() + end, distance);
    return static_cast<size_t>(after - s.data()) - 1;
}

}  // namespace

size_t Axis::piece_at(double distance) const {
    return piece[last_point_up_to(s, 0, main_count, std::clamp(distance, 0.0, main_length))];
}

AxisSample Axis::sample(double distance) const {
    distance = std::clamp(distance, 0.0, main_length);
    size_t index = piece_at(distance);
    if (distance >= s[pieces[index].end - 1] && index + 1 < pieces.size() && pieces[index + 1].main) ++index;
    return sample_in_piece(index, distance);
}

SegmentPlace Axis::segment_at(size_t piece_index, double distance) const {
    const AxisPiece& span = pieces[piece_index];
    distance = std::clamp(distance, s[span.first], s[span.end - 1]);
    // Leaving out the piece's last point guarantees that `segment + 1` belongs to the piece; its
    // very end comes out as t = 1.
    const size_t segment = last_point_up_to(s, span.first, span.end - 1, distance);
    // Two coincident points give t = 0 instead of a division by zero.
    const double t = (distance - s[segment]) / max_of(s[segment + 1] - s[segment], least_length_m);
    return {segment, std::clamp(t, 0.0, 1.0)};
}

AxisSample Axis::sample_in_piece(size_t piece_index, double distance) const {
    const auto [segment, t] = segment_at(piece_index, distance);
    return {.tangent = direction_of(segment),
            .position = position_on(segment, t),
            .z = mix(points[segment].z, points[segment + 1].z, t),
            .width = mix(width[segment], width[segment + 1], t)};
}

Vec2 Axis::position_on(size_t segment, double t) const {
    const Vec2 start = points[segment].xy();
    return start + (points[segment + 1].xy() - start) * t;
}

Vec2 Axis::direction_of(size_t segment) const {
    const Vec2 along = points[segment + 1].xy() - points[segment].xy();
    return along / max_of(length(along), least_length_m);
}

std::vector<double> even_distances(double from, double to, double max_spacing) {
    // From 0 to 10 at most 4 apart takes 3 intervals, so four distances. An empty range still
    // gives two equal ones.
    const double intervals = max_of(std::ceil((to - from) / max_spacing), 1);
    std::vector<double> distances;
    for (double i = 0; i <= intervals; ++i) distances.push_back(i * (to - from) / intervals + from);
    return distances;
}

std::vector<SurfaceClass> surface_classes(const Axis& axis) {
    std::vector<SurfaceClass> classes;
    classes.reserve(axis.surface.size());
    for (const std::string& surface : axis.surface) {
        classes.push_back(is_paved(surface) ? SurfaceClass::Paved : SurfaceClass::Unpaved);
    }
    return classes;
}

}  // namespace marl::stage
