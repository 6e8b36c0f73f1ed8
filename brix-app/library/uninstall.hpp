#pragma once

#include "brix-app/library/install.hpp"

namespace brix::app {

inline constexpr std::string_view game_running_uninstall_code = "jeu-lance-desinstaller";

/// Removes what the marker claims and the marker in one switch, then ~mods itself if Stagewright made it and it is
/// empty. Gives "retires". A run cut short is finished by the next one, or by the next start. A damaged marker goes
/// with the names that its text still claims, the rest of their containers and the files that are copies of what the
/// library built; what else it names, and a file named as only our installs name theirs that is none of these, stays,
/// named in "laisses", and the marker stays recording the latter as maybe ours, for an uninstall whose library knows
/// them. Nothing is removed from a ~mods that lies in the game's own files (`paks`, when known, is its
/// Paks folder), and nothing unless everything of ours can go: the marker then stays, claiming it.
[[nodiscard]] LibraryResult<Json> uninstall_from_game(const Path& mods, const std::optional<Path>& paks,
                                                      const StageLibrary& library);

/// What the answer says of the files that it left for want of knowing them ours, when it left any.
[[nodiscard]] std::optional<std::string> left_in_mods_text(const Json& answer);

/// The same under the install lock, for the ~mods that was found or given.
[[nodiscard]] LibraryResult<Json> post_uninstall(const InstalledGame& game, const StageLibrary& library);

/// A registry made from an older build of the game would hide the tables of the new one: installs again, or failing
/// that takes the registry out. Tells what it did, when there was something to do.
[[nodiscard]] std::optional<std::string> refresh_install_after_game_update(const InstalledGame& game,
                                                                           StageLibrary& library, const Path& brix_exe,
                                                                           const HoldBuilds& hold_builds);

}  // namespace brix::app
