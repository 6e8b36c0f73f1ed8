#pragma once

// What the game is made of. Each function is in the file of its name, and has a line in contents.cpp.

#include "standin/game/game.hpp"

namespace standin {

/// Assets that no program asks for, one of which a patch replaces.
void add_garage(Game& game);
/// The tables that list the stages.
void add_menus(Game& game);
void add_executable(Game& game);

/// The host level with its physics bounds, its scenery, its streaming grid and a few cells of no interest.
void add_host_level(Game& game);
/// The cell that holds the race. On a straight road of 2000 m: the start target at 80 m, the start trigger at 100 m,
/// sectors at 120, 1000 and 1720 m, and the end trigger at 1900 m.
void add_game_cell(Game& game);
/// The cell that a stage's own are copies of.
void add_template_cell(Game& game);
/// The host level's collision, which a patch replaces, and the physical materials.
void add_baked_data(Game& game);

/// The meshes of the trees and of the ground cover, with their materials, textures and impostors.
void add_plants(Game& game);
/// The components of the host level that hold its trees and its tree lines. After `add_host_level`.
void add_host_forest(Game& game);
/// The terrain tile, the materials and the textures that a stage's ground is made from.
void add_ground(Game& game);
/// The textures of the roads and of the terrain. After `add_game_cell` and `add_ground`, whose materials take them.
void add_ground_layers(Game& game);
/// The host's two maps and its elevation profile.
void add_menu_pictures(Game& game);
/// The host's table of the co-driver's calls.
void add_pacenotes(Game& game);

/// The gantries, signs, barriers and tables.
void add_furniture(Game& game);
/// The host's cells of spectators, with 16 usable formations of which 3 are close-ups, and its two marshals.
void add_crowds(Game& game);

}  // namespace standin
