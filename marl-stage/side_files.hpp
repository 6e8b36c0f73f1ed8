#pragma once

#include "marl-base/file_set.hpp"
#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-stage/report.hpp"

namespace marl::stage {

/// "objets.json" and "menu.json", each with its temporary name: the members of a stage's set beside its container.
[[nodiscard]] std::vector<SetMember> side_file_members();

/// Writes the two documents that go beside a stage's container into a replacement of a set that holds
/// `side_file_members()`. Without the route's origin their positions are null.
/// - "objets.json", for the editor: the race's anchors, and the furniture before and after the user's edits;
/// - "menu.json", `stage_menu`. A report may have none, and then the file is not written, so that the switch removes an
///   earlier build's.
[[nodiscard]] IoResult<> write_side_files(SetReplacement& replacement, const StageReport& report,
                                          const std::optional<RouteOrigin>& origin);

/// Objects as "objets.json" lists them: {"modele", "pos" [lat, lon] or null without the origin, "z", "angle"}.
[[nodiscard]] Json stage_objects_json(std::span<const StageObject> objects, const std::optional<RouteOrigin>& origin);

/// The figures of the stage's rows in the game's menus, as "menu.json" holds them; none when the report has none.
[[nodiscard]] std::optional<Json> stage_menu(const StageReport& report, const std::optional<RouteOrigin>& origin);

}  // namespace marl::stage
