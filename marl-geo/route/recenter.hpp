#pragma once

#include <span>
#include <vector>

#include "marl-geo/data/relief.hpp"
#include "marl-geo/route/axis_fit.hpp"
#include "marl-geo/route/structures.hpp"

namespace marl::geo {

/// Its `source_index` counts the stations of the axis that was moved.
struct RecenteredAxis : FittedAxis {
    ReliefTiles relief;  ///< Along the axis as it was.
};

/// Moves the axis sideways onto the carriageway, which LiDAR shows as a level strip across sloping ground. It stays
/// in place at both ends, near bridges and tunnels, near the `held` ranges, and wherever there is no LiDAR at all.
[[nodiscard]] GeoResult<RecenteredAxis> recenter_axis(const GeoContext& context, const LocalFrame& frame,
                                                      std::span<const OsmRoad> roads,
                                                      std::span<const size_t> station_road, const FittedAxis& axis,
                                                      std::span<const StationRange> held);

}  // namespace marl::geo
