#pragma once

#include <optional>
#include <vector>

#include "brix-app/library/game.hpp"
#include "marl-stage/level/physbounds.hpp"
#include "marl-stage/vegetation/species.hpp"
#include "marl-stage/vegetation/treeclear.hpp"

namespace brix::app {

/// What the stage build reads in the game before it places trees.
struct HostInformation {
    stage::TreeHeights tree_heights{};
    std::vector<stage::CrownProfile> crowns;  ///< One for each tree mesh.
    stage::PhysicsBounds bounds;
};

/// None without a game and its type mappings, or when they cannot be read.
[[nodiscard]] std::optional<HostInformation> read_host_information(const InstalledGame& game);

}  // namespace brix::app
