#pragma once

#include <span>
#include <string>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-geo/route/designed_route.hpp"

namespace marl::geo {

/// Writes the whole route folder, creating it if need be. An older route.json goes first and the new one comes last,
/// so a folder that holds one holds its rasters too. Files of other writers are left alone.
[[nodiscard]] GeoResult<> write_rasters(const Path& folder, const DesignedRoute& route);

/// The text of route.json ("brix-route/1").
[[nodiscard]] std::string write_route_folder(const DesignedRoute& route);

}  // namespace marl::geo
