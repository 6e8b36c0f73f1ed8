/*
 * Gives tests a game that exists on disk and is already loaded. The constructor describes the
 * packages, writes them to a temporary folder, then loads the index and the schema from what was
 * written. A test can hold a Garage or derive from it.
 */
#pragma once

#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/game/contents.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {

/// A small installed game: the stand-in's garage, and the packages that a test adds.
struct Garage {
    static constexpr const char* cars = "/Game/Data/Garage/DT_Cars";
    static constexpr const char* car_mesh = "/Game/Garage/SM_Car";
    static constexpr const char* level = "/Game/Garage/Garage";

    explicit Garage(std::vector<standin::Package> added = {}) {
        standin::Game described{std::move(added)};
        standin::add_garage(described);
        installed = test::must(standin::write_game(described, folder.path()));
        game = test::must(GameIndex::load(installed.paks));
        schema = test::must(read_schema_file(installed.usmap));
    }

    Asset open(std::string_view package) {
        return test::must(Asset::open(game, schema, test::must(game.read_package(package))));
    }

    // Declared first so that it is destroyed last, after the game that was loaded from it.
    test::TempFolder folder;
    standin::InstalledGame installed;
    GameIndex game;
    Schema schema;
};

}  // namespace marl::uasset
