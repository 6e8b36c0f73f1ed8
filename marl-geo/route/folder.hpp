#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marl-base/file_set.hpp"
#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-geo/route/designed_route.hpp"

namespace marl::geo {

/// In a route folder: the `relief_fingerprint` of the edits that the road was laid on. Absent when it had no list.
inline constexpr std::string_view relief_fingerprint_file = "relief-retouche.txt";

/// What a route folder holds, as one set: the nine rasters, the fingerprint of its relief edits, then route.json, its
/// key.
[[nodiscard]] FileSet route_file_set();

/// Writes the whole route folder, creating it if need be, as the set `route_file_set()`. A failure leaves the earlier
/// route as it was; a kill leaves what the next writer into the folder finishes or undoes. The caller holds the
/// folder's lock. Files of other writers, and the fingerprint, are left alone.
[[nodiscard]] GeoResult<> write_route_folder(const Path& folder, const DesignedRoute& route);
/// The same, in the held folder, which exists.
[[nodiscard]] GeoResult<> write_route_folder(const Folder& folder, const DesignedRoute& route);

/// The same for a planned road, whose fingerprint switches with it: written when the road was laid on edits, removed
/// when it was not.
[[nodiscard]] GeoResult<> write_planned_route_folder(const Path& folder, const DesignedRoute& route,
                                                     const std::optional<std::string>& relief_fingerprint);
[[nodiscard]] GeoResult<> write_planned_route_folder(const Folder& folder, const DesignedRoute& route,
                                                     const std::optional<std::string>& relief_fingerprint);

/// The names in the folder under which `write_route_folder` writes until its files are whole: what a run that was
/// stopped part-way may leave.
[[nodiscard]] std::vector<std::string> route_temporary_names();

/// The text of route.json ("brix-route/1").
[[nodiscard]] std::string route_json_text(const DesignedRoute& route);

}  // namespace marl::geo
