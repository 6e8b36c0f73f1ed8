#pragma once

#include "brix-app/host/app_state.hpp"

// The installed game, and the type mappings without which its packages cannot be read.

namespace brix::app {

struct GameFiles {
    Path paks;
    Path usmap;
};

/// Both, existing; or a refusal that tells the page which is missing.
[[nodiscard]] ApiResult<GameFiles> require_game(const AppState& app);

[[nodiscard]] inline Path mods_dir_of(const Path& paks) { return paks / "~mods"; }

/// Where the type mappings made from a build of the game are kept.
[[nodiscard]] Path derived_usmap_path(std::string_view build);

/// Derives the type mappings from the game's executable when this build has none yet, or one that does not read, and
/// the user gives none, then
/// removes those of other builds. It tells the outcome in one status line; a failure is tried again at the next start.
void ensure_usmap(const AppState& app);

/// Refuses a file whose name ends with another build's number. A name without such a number passes.
[[nodiscard]] ApiResult<> usmap_matches_build(const Path& usmap, const std::optional<std::string>& build);

[[nodiscard]] bool is_game_running();

}  // namespace brix::app
