#pragma once

#include <functional>
#include <optional>

#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// How far beyond a road's edge `ground_height` answers.
inline constexpr double earthworks_extent_m = 25;

/// The terrain mesh lies this much below its raster, which keeps it under the road.
inline constexpr double terrain_sink_m = 0.3;

/// The earthworks end this much above `ground_surface_height`.
inline constexpr double earthworks_lift_m = 0.02;

/// Height of the finished ground near the roads: the road's surface on the carriageway, cuttings and embankments
/// beside it, then the natural terrain. Empty beyond the earthworks, where the caller uses its own ground.
/// Safe to call from many threads; allocates nothing on a road of ordinary point spacing.
[[nodiscard]] std::optional<double> ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain, double x,
                                                  double y);

/// The coarse surface, in triangles of 4 m, on which the earthworks and the terrain meet. NaN outside the raster.
[[nodiscard]] double ground_surface_height(const FloatGrid& terrain, double x, double y);

/// The ground height at (x, y) in stage metres, where there is one.
using GroundFunction = std::function<std::optional<double>(double x, double y)>;

/// `ground_height` as a function of the point alone. Both arguments must outlive it.
[[nodiscard]] GroundFunction bind_ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain);

}  // namespace marl::stage
