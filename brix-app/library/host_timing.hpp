#pragma once

#include <optional>

#include "brix-app/library/game.hpp"

// What the game times of a stage, which the page tells before a build fails on it.

namespace brix::app {

/// The shortest road that the build can time, in metres, from the race markers of this game's host level. None
/// without a game and its type mappings, or when they cannot be read.
[[nodiscard]] std::optional<double> shortest_timed_road(const InstalledGame& game);

}  // namespace brix::app
