#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "marl-base/vec.hpp"
#include "marl-geo/data/error.hpp"

namespace marl::geo {

/// A station of an axis.
struct AxisPoint {
    double x = 0;
    double y = 0;
    double nx = 0;  ///< Unit normal, to the left of the direction of travel.
    double ny = 0;
    double s = 0;  ///< Metres along the axis.

    [[nodiscard]] Vec2 position() const { return {x, y}; }

    /// The point `offset_m` to the left.
    [[nodiscard]] Vec2 beside(double offset_m) const { return {x + offset_m * nx, y + offset_m * ny}; }
};

[[nodiscard]] std::vector<Vec2> station_positions(std::span<const AxisPoint> stations);

/// A centripetal Catmull-Rom spline with its arc-length table.
struct Curve {
    std::vector<Vec2> points;      ///< Control points; the curve passes through each.
    std::vector<Vec2> arc_points;  ///< 96 samples a segment.
    std::vector<double> arc_s;     ///< Arc length at each sample.
    std::vector<double> knot_s;    ///< Arc length at each control point.
    double length = 0;

    /// Fails with fewer than two points.
    [[nodiscard]] static GeoResult<Curve> through(std::vector<Vec2> points);

    /// The curve through the points at the indices `knots`.
    [[nodiscard]] static GeoResult<Curve> through(std::span<const Vec2> points, std::span<const size_t> knots);

    /// The point at arc length `s`, clamped to the curve.
    [[nodiscard]] Vec2 point_at(double s) const;

    /// Evenly spaced stations about 1 m apart, at least nine.
    [[nodiscard]] std::vector<AxisPoint> sample_points() const;
};

/// Ascending indices of few of `points` (dense, evenly spaced) whose curve stays within `tolerance_m` of them all.
[[nodiscard]] std::vector<size_t> fit_curve(std::span<const Vec2> points, double tolerance_m);

struct CurveFit {
    std::vector<size_t> knots;   ///< Those of `fit_curve`.
    std::optional<Curve> curve;  ///< `Curve::through` the knots, bit for bit, where the fit ended on them.
};

/// `fit_curve`, with the curve through the knots that the fit ended on, which spares sampling it again.
[[nodiscard]] CurveFit fit_curve_through(std::span<const Vec2> points, double tolerance_m);

/// Which of the `count` fitted points a curve passes at arc length `s`, given its `knot_s` and its knots' indices.
[[nodiscard]] size_t index_at_distance(std::span<const double> knot_s, std::span<const size_t> knot_index, double s,
                                       size_t count);

/// `index_at_distance` of each station, whose arc lengths never decrease, as the stations of `sample_points` go.
[[nodiscard]] std::vector<size_t> indices_at_distances(std::span<const double> knot_s,
                                                       std::span<const size_t> knot_index,
                                                       std::span<const AxisPoint> stations, size_t count);

}  // namespace marl::geo
