#pragma once

#include "marl-base/json.hpp"
#include "marl-base/path.hpp"
#include "marl-stage/report.hpp"

namespace marl::stage {

/// Writes the two documents that go beside a stage's container. Without the route's origin their positions are null.
/// - "objets.json", for the editor: the race's anchors, and the furniture before and after the user's edits;
/// - "menu.json", the figures of the stage's rows in the game's menus, which is also returned. A report may have none.
[[nodiscard]] Result<std::optional<Json>> write_side_files(const Path& folder, const StageReport& report,
                                                           const std::optional<RouteOrigin>& origin);

}  // namespace marl::stage
