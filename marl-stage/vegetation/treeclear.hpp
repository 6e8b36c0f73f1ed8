#pragma once

// Keeping branches off the road at the height of a car.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/vegetation/instances.hpp"

namespace marl::stage {

inline constexpr size_t crown_sectors = 36;  ///< Of 10 degrees, from the mesh's X axis towards its Y axis.
inline constexpr size_t crown_bands = 40;    ///< Of half a metre, from the mesh's pivot up.

/// How far a tree mesh reaches from its vertical axis, in metres: the bands of sector 0, then those of sector 1…
using CrownProfile = std::array<double, crown_sectors * crown_bands>;
/// The same over some of the bands.
using CrownRadii = std::array<double, crown_sectors>;

/// From the vertices of the mesh, in centimetres.
[[nodiscard]] CrownProfile measure_crown(std::span<const Vec3f> positions);

/// The reach of a placed tree over the heights that a car takes up on the road at `road`.
[[nodiscard]] CrownRadii crown_at_car_height(const PlacedInstance& tree, const CrownProfile& profile,
                                             const AxisHit& road);

/// How deep a crown reaches into the road and half a metre beside it. It is clear at 0 or less.
[[nodiscard]] double crown_intrusion(const Axis& axis, double placement_yaw, const CrownRadii& radii, Vec2 position,
                                     double yaw);

struct CrownClearance {
    size_t rotated = 0;  ///< Every tree that reached in, since turning is tried first.
    size_t moved = 0;
    size_t removed = 0;
};

/// Turns each tree that reaches into the road, moves it back when that is not enough, and removes it as a last resort.
/// The others keep their order. `profiles` goes by mesh; `ground` gives the base of a moved tree, and is called from
/// several threads. Trees do not affect one another, so a list may be cleared in pieces.
CrownClearance clear_crowns(std::vector<PlacedInstance>& trees, const Axis& axis, const GroundFunction& ground,
                            std::span<const CrownProfile> profiles, double placement_yaw);

}  // namespace marl::stage
