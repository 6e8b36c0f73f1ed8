#pragma once

#include "brix-app/host/app_state.hpp"

namespace brix::app {

/// Makes every built stage selectable in the game: has `brix` write the registry that lists them, and places it in
/// ~mods with their containers. Gives "speciales", "copie" and "journal".
[[nodiscard]] ApiResult<Json> install_into_game(const AppState& app);

}  // namespace brix::app
