#pragma once

// Instanced meshes have no collision of their own: what a car can reach gets an upright capsule.

#include <span>
#include <vector>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/vegetation/instances.hpp"

namespace marl::stage {

/// In game centimetres.
struct TrunkCapsule {
    Vec3 centre;
    double radius = 0;
    double length = 0;  ///< Of the cylinder between the two half spheres.

    bool operator==(const TrunkCapsule&) const = default;
};

/// One for each tree that stands less than 40 m beyond the edge of a road, in the order of the trees.
[[nodiscard]] std::vector<TrunkCapsule> tree_trunk_capsules(std::span<const PlacedInstance> trees, const Axis& axis,
                                                            const GamePlacement& placement);

}  // namespace marl::stage
