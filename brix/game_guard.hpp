#pragma once

#include "brix/command.hpp"

namespace brix {

/// Guards, for the whole run, the folders of every game that the command's arguments lie in or name: the game around
/// each path given that stands, and the Paks folder that `stage`, `clone` and `registry` are given, with the game's
/// folder around it. From then on nothing of the run is created, replaced, locked or removed there
/// (`marl-base/platform/game_guard.hpp`), whichever path leads there.
[[nodiscard]] Result<> guard_known_games(std::string_view command, Arguments arguments);

}  // namespace brix
