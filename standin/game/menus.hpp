#pragma once

// The tables through which the menus list the stages. A mod is the game's tables with a few rows changed:
//
//     MenuTables tables = game_menu_tables();
//     tables.tracks.row("WalesS4HafrenSouth").set("OptimalAirTemperature", 4.5);
//     MARL_TRY(write_mod(mods, "Winter_P", {tables.tracks.package()}));

#include "standin/game/data_table.hpp"

namespace standin {

struct MenuTable {
    std::string path;
    std::string row_struct;
    std::vector<TableRow> rows{};

    /// The fields of a row, which is appended when missing.
    Json& row(std::string_view name);
    [[nodiscard]] Package package() const { return table_package(path, row_struct, rows); }
};

/// A track that can be driven both ways.
struct MenuStage {
    std::string track;
    std::string variant_stem;  ///< The names of its variants begin with it.
    std::string place;
    std::string surface;  ///< "Gravel" or "Tarmac"
    double lat = 0;
    double lon = 0;
    double air_celsius = 0;
};

struct MenuTables {
    MenuTable levels;
    MenuTable tracks;
    MenuTable variants;
    MenuTable places;
    MenuTable textures;

    /// With its place, unless that is already there.
    void add(const MenuStage& stage);
};

/// Wales, where the host level is, and Greece on gravel; Alsace and Provence on tarmac.
[[nodiscard]] MenuTables game_menu_tables();

}  // namespace standin
