#include "standin/game/contents.hpp"

namespace standin {

Game describe_game() {
    Game game;
    add_garage(game);
    return game;
}

}  // namespace standin
