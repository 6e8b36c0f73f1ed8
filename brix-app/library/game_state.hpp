#pragma once

#include "brix-app/host/app_state.hpp"

namespace brix::app {

/// What the game screen shows, read afresh: the game's folders and build, our install, and every container in ~mods.
[[nodiscard]] Json get_game(const AppState& app);

}  // namespace brix::app
