/*
 * Smooths a dense line according to its road class, fits a curve through it and spaces stations
 * evenly along that curve. Each station keeps the index of an input point, so values given per
 * point can follow onto the axis.
 */
#include "marl-geo/route/axis_fit.hpp"

#include "marl-base/format.hpp"
#include "marl-geo/route/polyline.hpp"

namespace marl::geo {
namespace {

// In samples.
constexpr double corner_sigma = 2.5;
constexpr double open_road_sigma = 6;

constexpr double tolerance_m = 0.1;
constexpr double min_length_m = 50;

}  // namespace

std::vector<Vec2> smooth_for_highway(std::span<const Vec2> points, std::string_view highway) {
    std::vector<Vec2> smoothed = smooth_polyline(points, corner_sigma);
    if (highway == "residential" || highway == "living_street" || highway == "service") return smoothed;
    return smooth_polyline(smoothed, open_road_sigma);
}

GeoResult<FittedAxis> fit_axis(std::span<const Vec2> points) {
    CurveFit fit = fit_curve_through(points, tolerance_m);
    // Stays valid after the curve is moved out below, since only that member of `fit` is moved.
    const std::vector<size_t>& knots = fit.knots;
    FittedAxis axis;
    if (fit.curve) {
        axis.curve = std::move(*fit.curve);
    } else {
        // Without a fitted curve, one through the same knots is tried; if that fails too, the
        // error goes back to the caller.
        MARL_TRY(axis.curve, Curve::through(points, knots));
    }
    axis.stations = axis.curve.sample_points();
    // There is one interval fewer than stations: 101 stations over 100.5 m give a step of 1.005 m.
    axis.step = axis.curve.length / static_cast<double>(axis.stations.size() - 1);
    axis.source_index = indices_at_distances(axis.curve.knot_s, knots, axis.stations, points.size());
    return axis;
}

GeoResult<> check_axis_length(const FittedAxis& axis) {
    // Exactly 50 m is accepted.
    if (!(axis.curve.length < min_length_m)) return {};
    const std::string length_m = format("{:.0f}", axis.curve.length);
    return geo_refusal(format("route trop courte ({} m)", length_m), {RouteRefusal::Kind::too_short, {}, {length_m}});
}

}  // namespace marl::geo
