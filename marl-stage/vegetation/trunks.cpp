/*
 * Makes an upright capsule for each tree near enough to a road, its radius estimated from the
 * height of the tree.
 */
#include "marl-stage/vegetation/trunks.hpp"

namespace marl::stage {
namespace {

constexpr double collision_reach_m = 40;
constexpr double length_cm = 500;
constexpr double below_base_cm = 30;

// A tree of 10 m gets 18 cm; one of 2 m is raised from 11.6 to 12, and one of 50 m held at 45.
double trunk_radius_cm(double tree_height_m) { return clamp(0.8 * tree_height_m + 10, 12, 45); }

}  // namespace

std::vector<TrunkCapsule> tree_trunk_capsules(std::span<const PlacedInstance> trees, const Axis& axis,
                                              const GamePlacement& placement) {
    std::vector<TrunkCapsule> capsules;
    for (const PlacedInstance& tree : trees) {
        const auto road = axis.closest(tree.x, tree.y, axis.max_width / 2 + collision_reach_m);
        if (!road || road->distance >= road->width / 2 + collision_reach_m) continue;
        const double radius = trunk_radius_cm(tree.height);
        const Vec3 base = placement.to_game_point(tree.position());
        // Puts the lowest point of the lower half sphere 30 cm under the base: with a radius of 18
        // the centre is 18 + 250 - 30 = 238 cm above it.
        capsules.push_back({{base.x, base.y, base.z + radius + length_cm / 2 - below_base_cm}, radius, length_cm});
    }
    return capsules;
}

}  // namespace marl::stage
