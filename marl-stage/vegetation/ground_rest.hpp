#pragma once

#include <optional>

#include "marl-stage/corridor/ground_height.hpp"

namespace marl::stage {

/// How a flat disc lies on uneven ground.
struct GroundRest {
    double z = 0;  ///< Of its centre.
    Vec3 up{0, 0, 1};
    double gap = 0;  ///< Metres: the most that its rim still stands above the ground.
};

/// Tilts a disc with the ground under its rim, by 55 degrees at most, and sinks it a little where the rim would float.
/// It stays level when too little of the rim has ground.
[[nodiscard]] GroundRest rest_on_ground(const GroundFunction& ground, Vec3 centre, double radius_m);

}  // namespace marl::stage
