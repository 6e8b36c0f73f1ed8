#pragma once

// What the game is made of. Each function is in the file of its name, and has a line in contents.cpp.

#include "standin/game/game.hpp"

namespace standin {

/// Assets that no program asks for, one of which a patch replaces.
void add_garage(Game& game);

}  // namespace standin
