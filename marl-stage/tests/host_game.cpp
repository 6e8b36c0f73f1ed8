/*
 * Writes a described game to a temporary folder, loads it as an installed one, and opens or cooks
 * its packages for tests. A freshly built container can be checked against that game and mounted
 * over it. Failures in this setup throw or go through must, except the container check, which
 * records a test failure.
 */
#include "marl-stage/tests/host_game.hpp"

#include <gmock/gmock.h>

#include "marl-uasset/property/usmap.hpp"
#include "standin/checker/checker.hpp"
#include "tests/support/must.hpp"

namespace marl::test {

// Members initialise in the order of their declaration, so described and folder must precede
// installed, and installed must precede index and schema.
HostGame::HostGame(standin::Game game)
    : described(std::move(game)),
      installed(must(standin::write_game(described, folder.path()))),
      index(must(uasset::GameIndex::load(installed.paks))),
      schema(must(uasset::read_schema_file(installed.usmap))) {}

// Returns a copy, so a test can alter the package without changing the shared game.
standin::Package HostGame::package(std::string_view path) {
    const standin::Package* found = described.find(path);
    if (!found) throw std::runtime_error(format("the game has no {}", path));
    return *found;
}

uasset::Asset HostGame::open(Bytes bytes) { return must(uasset::Asset::open(index, schema, std::move(bytes))); }

uasset::Asset HostGame::open(const standin::Package& package) { return open(cooked(package)); }

Json HostGame::properties(const uasset::Asset& asset, std::string_view suffix) const {
    return must(asset.read_properties(schema, must(asset.find_export(suffix)))).properties;
}

// Built on the first call and shared from then on; changes made through the reference stay visible
// to later tests.
HostGame& host_game() {
    static HostGame game;
    return game;
}

MountedContainer::MountedContainer(const iostore::FillContainer& fill) {
    must(iostore::write_container_set(output.path(), "built", iostore::game_mount_point, fill));
    const auto& game = host_game().installed;
    EXPECT_THAT(must(standin::check_stage(game.paks, game.usmap, output / "built.utoc")).faults, testing::IsEmpty());
    // A fresh index keeps the new container out of the shared game's index.
    index = must(uasset::GameIndex::load(game.paks));
    index.add_container(must(iostore::Container::open(output / "built.utoc")));
}

Bytes cooked(const standin::Package& package) {
    return must(standin::cook(package, standin::game_types().value())).bytes;
}

// The first match wins. The reference points into the package and lasts while its exports are not
// moved.
standin::Export& export_named(standin::Package& package, std::string_view suffix) {
    for (standin::Export& described : package.exports) {
        if (described.name.ends_with(suffix)) return described;
    }
    throw std::runtime_error(format("no export of {} ends with {}", package.path, suffix));
}

std::vector<std::string> dependencies_of(const uasset::Asset& asset, std::string_view suffix) {
    std::vector<std::string> paths;
    for (const auto& entry :
         must(read_dependency_bundles(asset.package, asset.bytes, must(asset.find_export(suffix))))) {
        // Positive indices count exports from 1; negative ones name imports by complement, so -1
        // is import 0 and -2 is import 1.
        paths.push_back(entry.index > 0 ? asset.export_paths.at(entry.index - 1) : asset.import_paths.at(~entry.index));
    }
    return paths;
}

}  // namespace marl::test
