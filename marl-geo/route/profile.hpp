#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "marl-geo/data/relief.hpp"
#include "marl-geo/route/curve.hpp"
#include "marl-geo/route/structures.hpp"

namespace marl::geo {

/// The steepest cross slope that a road is given.
inline constexpr double max_bank = 0.08;

/// The wavelength below which the profile of a road of class `highway` is smoothed. `fine_relief` is one known to the
/// metre (LiDAR, or a generated world) rather than to 5 m.
[[nodiscard]] double profile_cut_m(std::string_view highway, bool fine_relief);

/// One entry per station in each list.
struct RouteElevation {
    std::vector<double> heights;   ///< The ground, with its gaps filled and its structures bridged.
    std::vector<double> smoothed;  ///< The road.
    std::vector<uint8_t> flags;    ///< 1 where `heights` is not a surveyed value.
    std::vector<double> bank;      ///< Positive when the left side is higher.
};

/// The height of the ground at a point; NaN where it is unknown. It may be asked from several threads at once.
using HeightFunction = std::function<double(Vec2)>;

/// The ground under a road and its cross slope, going straight across the `structures`. `smoothed` stays empty.
[[nodiscard]] RouteElevation survey_ground(std::span<const AxisPoint> stations, const HeightFunction& ground,
                                           std::span<const double> half_widths, double step_m,
                                           std::span<const StationRange> structures);

/// `survey_ground` without the cross slope: `bank` stays empty too.
[[nodiscard]] RouteElevation survey_heights(std::span<const AxisPoint> stations, const HeightFunction& ground,
                                            std::span<const double> half_widths, double step_m,
                                            std::span<const StationRange> structures);

/// The cross slope of the carriageway, smoothed, measured where `flags` (those of `survey_heights`) are 0.
[[nodiscard]] std::vector<double> survey_bank(std::span<const AxisPoint> stations, const HeightFunction& ground,
                                              std::span<const double> half_widths, std::span<const uint8_t> flags,
                                              double step_m);

/// The profile and the bank of a road as the relief shows them, going straight across the `structures`.
[[nodiscard]] RouteElevation route_elevation(std::span<const AxisPoint> stations, const ReliefTiles& relief,
                                             std::span<const double> half_widths, double lambda, double step_m,
                                             std::span<const StationRange> structures);

/// Vertical curvature |y''| over a 2 m lag, in 1/m.
struct CurvatureStats {
    double p50 = 0;
    double p95 = 0;
    double max = 0;
};

/// All NaN when the profile is too short.
[[nodiscard]] CurvatureStats ypp_stats(std::span<const double> profile, double step_m);

struct BankStats {
    double median_percent = 0;
    double p95_percent = 0;
    double max_percent = 0;
};

/// Of the absolute values of `bank`, which must not be empty.
[[nodiscard]] BankStats bank_stats(std::span<const double> bank);

}  // namespace marl::geo
