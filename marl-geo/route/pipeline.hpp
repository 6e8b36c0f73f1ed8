#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "marl-geo/route/designed_route.hpp"

namespace marl::geo {

struct RouteRequest {
    struct Ways {
        std::vector<int64_t> ids;  ///< In driving order.
    };
    struct Points {
        LatLon a;
        std::vector<LatLon> via;
        LatLon b;
    };

    std::variant<Ways, Points> source;
    std::optional<std::string> name;
};

/// Designs a stage on real roads: its axis, widths, profile and arms, and fetches the rasters around it.
[[nodiscard]] GeoResult<DesignedRoute> route_from_osm(const GeoContext& context, const RouteRequest& request);

}  // namespace marl::geo
