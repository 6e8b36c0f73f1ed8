#pragma once

#include <optional>
#include <string_view>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

// Where an installed game keeps its containers, and what lies outside it: nothing of ours is ever written among the
// game's own files.

namespace marl::iostore {

/// The folder of the installed game that holds `path`, which must exist: the one above the first "Content/Paks" on its
/// way, or the one above that when Steam installed it there (".../steamapps/common/{folder}/{game}/Content/Paks").
/// None when there is no such folder.
[[nodiscard]] Result<std::optional<Path>> game_folder_around(const Path& path);

/// The Paks folder of the installed game that holds `folder`, which must exist: the first "Content/Paks" on its way,
/// or else the "Content/Paks" of the first folder on its way that has one (the game's own folder), or of a folder in
/// Steam's install folder of the game. None when there is no such folder.
[[nodiscard]] Result<std::optional<Path>> paks_folder_around(const Path& folder);

/// Fails with `refusal` when `folder`, which need not exist, lies in the game's folder, or in its Paks folder when that
/// is not in an installed game's Content folder. The Paks folder must exist.
[[nodiscard]] Result<> check_outside_game(const Path& folder, const Path& paks, std::string_view refusal);

/// Fails with `refusal` when `folder`, which need not exist, or a folder above it, is by its identity the game's folder
/// or a folder on the way from it to the Paks folder: one of them mounted a second time elsewhere (a bind mount, a
/// volume mounted on a folder), which its path does not tell.
[[nodiscard]] Result<> check_not_mounted_from_game(const Path& folder, const Path& paks, std::string_view refusal);

}  // namespace marl::iostore
