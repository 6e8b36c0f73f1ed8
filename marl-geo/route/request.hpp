#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "marl-geo/data/context.hpp"
#include "marl-geo/route/graph.hpp"

namespace marl::geo {

struct RoutedPath {
    RoadPath path;
    std::vector<Element> ways;  ///< Every road of the area, on the path or not, in answer order.
};

/// Whether the elevation data covers the point: mainland France and its surroundings.
[[nodiscard]] bool is_in_france(LatLon point);

/// Refuses a point outside France: "({lat}, {lon}) hors de France : …".
[[nodiscard]] GeoResult<> check_in_france(LatLon point);

/// Fetches the roads around the points and finds the shortest path. Points outside France, or A and B more than
/// 40 km apart, are refused without a request.
[[nodiscard]] GeoResult<RoutedPath> route_a_to_b(const GeoContext& context, LatLon a, std::span<const LatLon> via,
                                                 LatLon b);

/// Fetches the ways and joins them in this order. When the roads around cannot be fetched, `ways` stays empty.
[[nodiscard]] GeoResult<RoutedPath> route_along_ways(const GeoContext& context, std::span<const int64_t> ids);

/// Joins at least one way end to end. A way may leave from the middle of the previous one, whose rest is dropped.
[[nodiscard]] GeoResult<RoadPath> chain_ways(std::span<const Element> ways);

}  // namespace marl::geo
