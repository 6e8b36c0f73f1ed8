#pragma once

#include <optional>
#include <string>

#include "brix-app/library/library.hpp"

// The installed game, and the type mappings without which its packages cannot be read.

namespace brix::app {

/// The game as found at start, each part only when it was found or given.
struct InstalledGame {
    std::optional<Path> paks_dir;
    std::optional<Path> usmap_path;
    std::optional<std::string> game_build;  ///< known only through Steam
    std::optional<Path> mods_dir;
};

struct GameFiles {
    Path paks;
    Path usmap;
};

/// Both, existing; or a refusal that tells the page which is missing.
[[nodiscard]] LibraryResult<GameFiles> require_game(const InstalledGame& game);

[[nodiscard]] inline Path mods_dir_of(const Path& paks) { return paks / "~mods"; }

/// Guards, for the rest of the run, the folders of the game that `paks` names and of the game around `mods`: nothing is
/// made, moved, locked or removed there (`marl-base/platform/game_guard.hpp`) but Stagewright's own files in ~mods, by
/// the install and the uninstall (`permit_mods_changes`). A folder that does not stand guards nothing.
void guard_game(const std::optional<Path>& paks, const std::optional<Path>& mods);

/// Where the type mappings made from a build of the game are kept.
[[nodiscard]] Path derived_usmap_path(std::string_view build);

/// Derives the type mappings from the game's executable when this build has none yet, or one that does not read, and
/// the user gives none, then
/// removes those of other builds. It tells the outcome in one status line; a failure is tried again at the next start.
void ensure_usmap(const InstalledGame& game);

/// Refuses a file whose name ends with another build's number. A name without such a number passes.
[[nodiscard]] LibraryResult<> usmap_matches_build(const Path& usmap, const std::optional<std::string>& build);

[[nodiscard]] bool is_game_running();

}  // namespace brix::app
