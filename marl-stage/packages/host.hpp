#pragma once

#include <array>
#include <string>
#include <string_view>

#include "marl-base/format.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

/// What is known of the game's level that every stage is a clone of.
struct HostLevel {
    std::string_view level;
    std::string_view baked_data;
    std::string_view pacenote_table;
    std::string_view game_cell;      ///< holds the route's splines and the race markers
    std::string_view template_cell;  ///< the model of the stage's own cells
    std::array<std::string_view, 2> loaded_data_layers;
    std::string_view idle_data_layer;  ///< where the host's own cells are sent so that they stay unloaded
    std::array<std::string_view, 3> crowd_cells;
    std::array<std::string_view, 8> spawner_cells;
    Vec3 point;  ///< game cm; tree lines keep away from it
};

inline constexpr HostLevel HOST_LEVEL = {
    .level = "/Game/Levels/WalesS4HafrenSouth",
    .baked_data = "/Game/Environments/WalesS4HafrenSouth/DataAssets/DA_WalesS4HafrenSouthBakedData",
    .pacenote_table = "/Game/Data/Pacenote/Tables/DT_PacenoteHafrenSouthForward",
    .game_cell = "22VG0QIP9ATUQI633K86KWPFP",
    .template_cell = "5U4WOBOF2XDE8GAUQK80P1O8V",
    .loaded_data_layers = {"DataLayer_BE01CD964559FE7DF04AF19AE47AF47A", "DataLayer_E8A330AF4A39FA1008DA5DB320303166"},
    .idle_data_layer = "DataLayer_C2CDF8EA4FD154BD45E63F93ACB7BD69",
    .crowd_cells = {"0SEKWS6594N5CV2V6D2XLJYYI", "521HMDMMXEF20NNXFVQ03DMN5", "5GAEXFC53MMZ7RCP72K9M991Y"},
    .spawner_cells = {"5OWDW4K89KK8XU0UCXUHKR78W", "3QGF4ZWWA88EGPQ71ZPXHEPTY", "9IEKBVC5GIEL3GJG7C4FDV3A6",
                      "1ST7PZAXEWY3MOFVS77EGSII0", "85QPNTH7MY5GY1XH7PS2D44SN", "3TI158QKX9G6FMX19LDVPII51",
                      "A0I1JHQ2458PSST2XD0UTWQ2I", "0QY7AIYF1F7BYQ1BH0V2NX22R"},
    .point = {326000.0, 116500.0, 54206.0},
};

/// Each stage has the folder of its id under this one.
inline constexpr std::string_view stage_root = "/Game/BRIX/Stages";

/// Stands between a level's path and the name of one of its world-partition cells.
inline constexpr std::string_view generated_infix = "/_Generated_/";

[[nodiscard]] inline std::string cell_folder(std::string_view level) { return format("{}/_Generated_", level); }

[[nodiscard]] inline std::string cell_path(std::string_view level, std::string_view cell) {
    return format("{}{}{}", level, generated_infix, cell);
}

[[nodiscard]] inline std::string host_cell_path(std::string_view cell) { return cell_path(HOST_LEVEL.level, cell); }

[[nodiscard]] inline std::string stage_level_path(std::string_view id) { return format("{0}/{1}/{1}", stage_root, id); }

[[nodiscard]] inline std::string stage_baked_data_path(std::string_view id) {
    return format("{0}/{1}/DA_{1}BakedData", stage_root, id);
}

[[nodiscard]] inline std::string stage_pacenote_table_path(std::string_view id) {
    return format("{0}/{1}/DT_Pacenote{1}", stage_root, id);
}

[[nodiscard]] inline std::string stage_tile_mesh_path(std::string_view id, size_t tile) {
    return format("{0}/{1}/Tiles/SM_{1}Tile{2:03}_0", stage_root, id, tile);
}

}  // namespace marl::stage
