#pragma once

#include <span>
#include <vector>

#include "marl-geo/route/curve.hpp"
#include "marl-geo/route/junctions.hpp"

namespace marl::geo {

/// The carriageway width at each station: what the tags of `ways` state, else the width of the road's class, narrowed
/// to the level strip that LiDAR shows.
[[nodiscard]] GeoResult<std::vector<double>> road_widths(const GeoContext& context, const LocalFrame& frame,
                                                         std::span<const OsmRoad> roads, std::span<const Element> ways,
                                                         std::span<const AxisPoint> stations,
                                                         std::span<const size_t> station_road, double step_m);

/// A junction where the stage changes road, so that its width may jump.
struct Cut {
    size_t index = 0;
    ArmKind flag = ArmKind::Avant;  ///< With `Apres` the station belongs to the road after it, else to the one before.
};

/// One cut for each branch that carries on a road of the stage.
[[nodiscard]] std::vector<Cut> junction_cuts(std::span<const JunctionCandidate> candidates,
                                             std::span<const AxisPoint> stations);

/// How far on either side of a station widths are averaged.
inline constexpr double width_smoothing_m = 10;

/// A moving average over ±`half_window` samples that never reaches across a cut.
[[nodiscard]] std::vector<double> smooth_between_cuts(std::span<const double> values, size_t half_window,
                                                      std::span<const Cut> cuts);

[[nodiscard]] std::vector<double> half_widths_of(std::span<const double> widths);

}  // namespace marl::geo
