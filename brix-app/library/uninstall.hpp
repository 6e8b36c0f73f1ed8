#pragma once

#include "brix-app/library/install.hpp"

namespace brix::app {

inline constexpr std::string_view game_running_uninstall_code = "jeu-lance-desinstaller";

/// Removes what the marker claims, then the marker, then ~mods itself if Stagewright made it and it is empty.
/// Gives "retires". After a failure the marker is still there, and a second run finishes the work.
[[nodiscard]] LibraryResult<Json> uninstall_from_game(const Path& mods);

/// The same under the install lock, for the ~mods that was found or given.
[[nodiscard]] LibraryResult<Json> post_uninstall(const std::optional<Path>& mods);

/// A registry made from an older build of the game would hide the tables of the new one: installs again, or failing
/// that takes the registry out. Tells what it did, when there was something to do.
[[nodiscard]] std::optional<std::string> refresh_install_after_game_update(const InstalledGame& game,
                                                                           StageLibrary& library, const Path& brix_exe,
                                                                           const HoldBuilds& hold_builds);

}  // namespace brix::app
