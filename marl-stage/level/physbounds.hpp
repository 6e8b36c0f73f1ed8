#pragma once

// The box outside which the game simulates nothing.

#include "marl-stage/corridor/placement.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// Centimetres. The component is never rotated and its scale is positive.
struct PhysicsBounds {
    Vec3 box_min;  ///< in the component's own frame
    Vec3 box_max;
    Vec3 location;
    Vec3 scale{1, 1, 1};

    [[nodiscard]] GameBox world_box() const;
};

[[nodiscard]] Result<PhysicsBounds> read_physics_bounds(const uasset::Asset& level, const uasset::Schema& schema);

/// Moves and scales the level's bounds, which were read as `host`, so that they span `box`.
[[nodiscard]] Result<> rescale_physics_bounds(uasset::Asset& level, const uasset::Schema& schema,
                                              const PhysicsBounds& host, const GameBox& box);

}  // namespace marl::stage
