#include "standin/game/contents.hpp"

namespace standin {

Game describe_game() {
    Game game;
    add_garage(game);
    add_host_level(game);
    add_game_cell(game);
    add_template_cell(game);
    add_baked_data(game);
    return game;
}

}  // namespace standin
