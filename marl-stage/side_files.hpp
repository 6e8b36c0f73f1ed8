#pragma once

// The two documents beside a stage's container. Without the route's origin, their positions are null.

#include "marl-base/json.hpp"
#include "marl-stage/report.hpp"

namespace marl::stage {

/// "objets.json", for the editor: the race's anchors, and the furniture before and after the user's edits.
[[nodiscard]] Json objects_json(const StageReport& report, const std::optional<RouteOrigin>& origin);

/// "menu.json", the figures of the stage's rows in the game's menus.
[[nodiscard]] Json menu_json(const StageStatistics& menu, const std::optional<RouteOrigin>& origin);

}  // namespace marl::stage
