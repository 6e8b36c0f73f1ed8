#pragma once

// Where a stage goes in the host level: inside its physics bounds, and above what is left of its collision.

#include "marl-stage/corridor/ground_grid.hpp"
#include "marl-stage/level/baked.hpp"
#include "marl-stage/level/physbounds.hpp"

namespace marl::stage {

struct HostSpace {
    PhysicsBounds bounds;
    HostCollisionSummary collision;
};

[[nodiscard]] Result<HostSpace> read_host_space(const uasset::GameIndex& game, uasset::Schema& schema);

struct StageFit {
    GamePlacement placement;
    GameBox physics_box;
    bool box_enlarged = false;  ///< the level's bounds must become `physics_box`
};

/// Turns the ground by the whole number of degrees that leaves it most room in the host's box, and enlarges or raises
/// that box when it must. Fails on a stage too wide or too high for the game.
[[nodiscard]] Result<StageFit> fit_placement(const GroundGrid& ground, const HostSpace& host);

}  // namespace marl::stage
