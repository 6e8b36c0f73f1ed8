#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "marl-base/vec.hpp"

namespace marl::geo {

[[nodiscard]] inline double distance(Vec2 a, Vec2 b) { return hypot(a - b); }

/// The length from the first point to each point.
[[nodiscard]] std::vector<double> cumulative_lengths(std::span<const Vec2> points);

struct ResampledPolyline {
    std::vector<Vec2> points;
    std::vector<size_t> source_segment;  ///< For each point, the input segment it lies on.
};

/// Evenly spaced points about 1 m apart, at least three, along a polyline of at least two points.
[[nodiscard]] ResampledPolyline resample_polyline(std::span<const Vec2> points);

/// Gaussian smoothing with `sigma` in samples, fading out towards both ends, which stay in place.
[[nodiscard]] std::vector<Vec2> smooth_polyline(std::span<const Vec2> points, double sigma);

/// The point of a set of polylines that is nearest to another point.
struct Projection {
    size_t polyline = 0;
    size_t segment = 0;
    double t = 0;  ///< Within [0, 1] along the segment.
    double distance = 0;
};

/// None without a segment. The first of equally near segments wins.
[[nodiscard]] std::optional<Projection> project_on_polyline(std::span<const Vec2> polyline, Vec2 point);
[[nodiscard]] std::optional<Projection> project_on_segment(std::span<const std::vector<Vec2>> polylines, Vec2 point);

}  // namespace marl::geo
