#pragma once

#include <optional>
#include <span>
#include <vector>

#include "marl-geo/data/relief.hpp"
#include "marl-geo/route/curve.hpp"
#include "marl-geo/route/structures.hpp"

namespace marl::geo {

struct RecenteredAxis {
    Curve curve;
    std::vector<AxisPoint> stations;
    double step = 0;
    /// For each station, the input station it was made from; absent when the axis was left as it was.
    std::optional<std::vector<size_t>> source_index;

    /// A value per input station, carried over to the new stations.
    template <class T>
    [[nodiscard]] std::vector<T> carry_over(const std::vector<T>& values) const {
        if (!source_index) return values;
        std::vector<T> carried;
        carried.reserve(source_index->size());
        for (const size_t source : *source_index) carried.push_back(values[source]);
        return carried;
    }
};

/// Moves the axis sideways onto the carriageway, which LiDAR shows as a level strip across sloping ground. It stays
/// in place at both ends, near bridges and tunnels, near the `held` ranges, and wherever there is no LiDAR at all.
[[nodiscard]] GeoResult<RecenteredAxis> recenter_axis(const GeoContext& context, const LocalFrame& frame,
                                                      std::span<const OsmRoad> roads,
                                                      std::span<const size_t> station_road, Curve curve,
                                                      std::vector<AxisPoint> stations,
                                                      std::span<const StationRange> held);

}  // namespace marl::geo
