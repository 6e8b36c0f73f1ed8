#pragma once

#include "marl-stage/corridor/walls.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

struct PlaneCounts {
    size_t placed = 0;
    size_t parked = 0;
};

/// Lines the new road with the game cell's respawn planes, the walls that send a lost car back onto it.
/// Those that find no place are parked far below the level.
[[nodiscard]] Result<PlaneCounts> place_respawn_planes(uasset::Asset& cell, const uasset::Schema& schema,
                                                       const Axis& axis, const GroundFunction& ground,
                                                       const GamePlacement& placement);

}  // namespace marl::stage
