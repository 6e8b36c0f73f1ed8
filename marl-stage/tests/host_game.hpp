#pragma once

#include "marl-iostore/container_set.hpp"
#include "marl-uasset/asset/asset.hpp"
#include "standin/game/game.hpp"
#include "tests/support/files.hpp"

namespace marl::test {

/// The generated game, installed in a temporary folder and indexed.
struct HostGame {
    standin::Game described;
    TempFolder folder;
    standin::InstalledGame installed;
    uasset::GameIndex index;
    uasset::Schema schema;

    explicit HostGame(standin::Game game = standin::describe_game());

    /// The description of one of its packages, to be altered and then cooked.
    [[nodiscard]] standin::Package package(std::string_view path);
    [[nodiscard]] uasset::Asset open(Bytes bytes);
    [[nodiscard]] uasset::Asset open(const standin::Package& package);

    /// Of the one export whose path ends with `suffix`.
    [[nodiscard]] Json properties(const uasset::Asset& asset, std::string_view suffix) const;
};

/// The unaltered game, installed once for all the tests of a program.
[[nodiscard]] HostGame& host_game();

/// A container that the checker has passed, mounted over the unaltered game.
struct MountedContainer {
    TempFolder output;
    uasset::GameIndex index;

    explicit MountedContainer(const iostore::FillContainer& fill);
};

[[nodiscard]] Bytes cooked(const standin::Package& package);

/// The first export whose name ends with `suffix`.
[[nodiscard]] standin::Export& export_named(standin::Package& package, std::string_view suffix);

/// The paths of the objects that the export whose path ends with `suffix` waits for.
[[nodiscard]] std::vector<std::string> dependencies_of(const uasset::Asset& asset, std::string_view suffix);

}  // namespace marl::test
