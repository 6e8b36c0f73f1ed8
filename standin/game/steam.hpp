#pragma once

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace standin {

/// The build that the Steam manifest announces.
inline constexpr std::string_view game_build = "20250101";

/// Writes the files by which Steam records the game in its own folder, and returns the game's install folder.
/// None of them holds the tree's location, so it can be moved.
[[nodiscard]] marl::Result<marl::Path> write_steam_tree(const marl::Path& steam);

}  // namespace standin
