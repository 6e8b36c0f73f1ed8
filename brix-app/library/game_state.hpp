#pragma once

#include "brix-app/library/game.hpp"

namespace brix::app {

/// What the game screen shows, read afresh: the game's folders and build, our install, and every container in ~mods.
[[nodiscard]] Json get_game(const InstalledGame& game);

}  // namespace brix::app
