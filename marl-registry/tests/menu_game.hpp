/*
 * Gives the registry tests a small game written to a temporary folder, then indexed and opened
 * through the registry's own functions. A test writes mods beside it, calls `merge` to fold them
 * into `tables`, and reads rows back from there.
 */
#pragma once

#include "marl-registry/merge.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/menus.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::registry {

/// An installed game of nothing but its menus and its garage, with the registry's tables open.
struct MenuGame {
    explicit MenuGame(const standin::MenuTables& menus = standin::game_menu_tables())
        : installed{install(menus, folder.path())} {}

    // Static, as it runs while the constructor is still setting up the members.
    static standin::InstalledGame install(const standin::MenuTables& menus, const Path& folder) {
        standin::Game game{{menus.levels.package(), menus.tracks.package(), menus.variants.package(),
                            menus.places.package(), menus.textures.package()}};
        standin::add_garage(game);
        return test::must(standin::write_game(game, folder));
    }

    Json row(std::string_view table, std::string_view name) const {
        return test::must(uasset::read_table_row(*test::must(find_table(tables, table)), schema, name));
    }

    void add_mod(std::string_view name, const std::vector<standin::Package>& packages) const {
        test::must(standin::write_mod(folder / "mods", name, packages));
    }

    /// The lines of the report.
    std::vector<std::string> merge() {
        std::vector<std::string> lines;
        // The mods folder is listed anew at each call, while `tables` keeps the edits of earlier
        // calls.
        for (const auto& change : test::must(read_registry(tables, test::must(list_mod_containers(folder / "mods"))))) {
            lines.push_back(format_merge_change(change));
        }
        return lines;
    }

    // The order of declaration matters: the game is written into the folder, the index and schema
    // are read from that game, and `tables` refers to both.
    test::TempFolder folder;
    standin::InstalledGame installed;
    uasset::GameIndex index = test::must(uasset::GameIndex::load(installed.paks));
    uasset::Schema schema = test::must(uasset::read_schema_file(installed.usmap));
    RegistryTables tables = test::must(open_registry_tables(index, schema));
};

}  // namespace marl::registry
