#pragma once

#include <optional>
#include <span>
#include <string>

#include "marl-base/path.hpp"

namespace brix::app {

struct SteamGame {
    marl::Path paks;                   ///< an existing folder
    std::optional<std::string> build;  ///< 1 to 20 digits
};

/// Looks for the game in every library of the user's Steam. Whatever is missing or unreadable only means "not there".
[[nodiscard]] std::optional<SteamGame> find_steam_game();

/// The same from given Steam folders, in their order.
[[nodiscard]] std::optional<SteamGame> find_steam_game(std::span<const marl::Path> steam_folders);

}  // namespace brix::app
