#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marl::geo {

/// How many stations `step_m` apart make `distance_m`, to the nearest.
[[nodiscard]] size_t station_count(double distance_m, double step_m);

/// The strength at which `whittaker_smooth` removes wavelengths below `cut_m`, and the reverse.
[[nodiscard]] double lambda_for_cut(double cut_m, double step_m);
[[nodiscard]] double cut_for_lambda(double lambda, double step_m);

/// `sigma` is in samples; the kernel is cut and renormalised at both ends. A sigma up to 0.3 changes nothing.
[[nodiscard]] std::vector<double> gaussian_smooth(std::span<const double> values, double sigma);

/// The series z that minimises Σ weight·(value − z)² + lambda·Σ (second difference of z)².
[[nodiscard]] std::vector<double> whittaker_smooth(std::span<const double> values, std::span<const double> weights,
                                                   double lambda);

/// |y''| over a lag of 2 m, in 1/m, at each sample that has that lag on both sides.
[[nodiscard]] std::vector<double> vertical_curvature(std::span<const double> profile, double step_m);

/// Whittaker smoothing of a height profile that ignores samples far from the trend and limits the vertical curvature.
[[nodiscard]] std::vector<double> robust_smooth(std::span<const double> values, double lambda,
                                                std::span<const double> prior_weights, double step_m);

/// The weight of a height that was made up rather than surveyed.
inline constexpr double flagged_weight = 0.02;

/// `robust_smooth` in which the heights with a non-zero flag hardly count.
[[nodiscard]] std::vector<double> smooth_profile_flagged(std::span<const double> heights, double lambda,
                                                         std::span<const uint8_t> flags, double step_m);

}  // namespace marl::geo
