#pragma once

#include <functional>
#include <memory>

#include "brix-app/library/game.hpp"

namespace brix::app {

/// Keeps every build out for as long as it lives, so that none replaces a container while it is being copied.
using BuildsHeld = std::shared_ptr<const void>;
/// Gives a hold, or null when a job waits or runs.
using HoldBuilds = std::function<BuildsHeld()>;

/// Makes every built stage selectable in the game: has `brix` write the registry that lists them, and places it in
/// ~mods with their containers. Gives "speciales", "copie" and "journal".
[[nodiscard]] LibraryResult<Json> install_into_game(const InstalledGame& game, StageLibrary& library,
                                                    const Path& brix_exe, const HoldBuilds& hold_builds);

}  // namespace brix::app
