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
/// In a route folder: the `plan_fingerprint` of the plan file that the road was drawn from. Absent for a road drawn
/// from no plan, or by a version that did not record it.
inline constexpr std::string_view plan_fingerprint_file = "plan-empreinte.txt";

/// Of a plan file's bytes as they were read: 16 lower-case hexadecimal digits of their FNV-1a 64, no line end.
[[nodiscard]] std::string plan_fingerprint(std::string_view plan_bytes);

/// What a route folder holds, as one set: the nine rasters, the fingerprints of its relief edits and of its plan, then
/// route.json, its key.
[[nodiscard]] FileSet route_file_set();

/// Writes the whole route folder, creating it if need be, as the set `route_file_set()`. A failure leaves the earlier
/// route as it was; a kill leaves what the next writer into the folder finishes or undoes. The caller holds the
/// folder's lock. Files of other writers, and the relief fingerprint, are left alone; the plan fingerprint goes in the
/// switch, since the road was drawn from no plan.
[[nodiscard]] GeoResult<> write_route_folder(const Path& folder, const DesignedRoute& route);
/// The same, in the held folder, which exists.
[[nodiscard]] GeoResult<> write_route_folder(const Folder& folder, const DesignedRoute& route);

/// What a planned road records beside it: the fingerprint of its plan, and that of the relief edits that it was laid
/// on, if any.
struct PlanRecord {
    std::string plan;
    std::optional<std::string> relief;
};

/// The same for a planned road, whose fingerprints switch with it: the plan's always written, the relief's written when
/// the road was laid on edits, removed when it was not.
[[nodiscard]] GeoResult<> write_planned_route_folder(const Path& folder, const DesignedRoute& route,
                                                     const PlanRecord& record);
[[nodiscard]] GeoResult<> write_planned_route_folder(const Folder& folder, const DesignedRoute& route,
                                                     const PlanRecord& record);

/// The names in the folder under which `write_route_folder` writes until its files are whole: what a run that was
/// stopped part-way may leave.
[[nodiscard]] std::vector<std::string> route_temporary_names();

/// The text of route.json ("brix-route/1").
[[nodiscard]] std::string route_json_text(const DesignedRoute& route);

}  // namespace marl::geo
