/*
 * Adds three menu pictures without mips: two square maps that share one description, and a wide
 * altimetry picture that keeps the default block format.
 */
#include "standin/game/contents.hpp"
#include "standin/game/texture.hpp"

namespace standin {

void add_menu_pictures(Game& game) {
    const std::string folder = "/Game/Data/UITextures/Tracks/Tracks/Wales/";
    const Texture map{.format = uasset::BlockFormat::Bc3, .width = 800, .height = 800, .has_mips = false};
    game.add(texture_package(folder + "T_HafrenSouthS4Base", map));
    game.add(texture_package(folder + "T_HafrenSouthS4", map));
    game.add(texture_package(folder + "T_HafrenSouthAltimetry", {.width = 306, .height = 142, .has_mips = false}));
}

}  // namespace standin
