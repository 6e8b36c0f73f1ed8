#pragma once

// Where a stage goes in the host level: inside its physics bounds, and above what is left of its collision.

#include <array>

#include "marl-stage/corridor/ground_grid.hpp"
#include "marl-stage/level/baked.hpp"
#include "marl-stage/level/physbounds.hpp"

namespace marl::stage {

/// What a stage may take of the game's space. The page shows the same limits while a road is drawn.
struct PlayZoneLimits {
    /// Kept clear around the ground, inside the physics box.
    double side_margin_m;
    /// The sides that an enlarged box may have: the second only when the first is not enough.
    std::array<double, 2> box_sides_m;
    /// The most that a raised box may measure from its floor to its top.
    double box_height_m;
};

inline constexpr PlayZoneLimits play_zone_limits = {
    .side_margin_m = 100,
    .box_sides_m = {6500, 10200},
    .box_height_m = 1090,
};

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
