/*
 * Builds the game by passing one object through a chain of functions, whose order matters where a
 * later one needs what an earlier one added.
 */
#include "standin/game/contents.hpp"

namespace standin {

Game describe_game() {
    Game game;
    add_garage(game);
    add_menus(game);
    add_executable(game);
    add_host_level(game);
    add_game_cell(game);
    add_template_cell(game);
    add_baked_data(game);
    add_plants(game);
    add_host_forest(game);
    add_ground(game);
    add_ground_layers(game);
    add_menu_pictures(game);
    add_pacenotes(game);
    add_furniture(game);
    add_crowds(game);
    return game;
}

}  // namespace standin
