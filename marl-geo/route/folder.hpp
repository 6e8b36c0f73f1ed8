#pragma once

#include <span>
#include <string>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-geo/route/designed_route.hpp"

namespace marl::geo {

/// Writes the whole route folder, creating it if need be. The rasters are written under temporary names first, so a
/// failure leaves the earlier route as it was; then the older route.json goes, the rasters move into place and the
/// new route.json comes last, so a folder that holds one holds its rasters too. Files of other writers are left alone.
[[nodiscard]] GeoResult<> write_route_folder(const Path& folder, const DesignedRoute& route);

/// The names in the folder under which `write_route_folder` writes until its files are whole: what a run that was
/// stopped part-way may leave.
[[nodiscard]] std::vector<std::string> route_temporary_names();

/// The text of route.json ("brix-route/1").
[[nodiscard]] std::string route_json_text(const DesignedRoute& route);

}  // namespace marl::geo
