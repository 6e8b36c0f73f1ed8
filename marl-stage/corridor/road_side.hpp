#pragma once

#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// Seen in the direction of travel.
enum class RoadSide { Left = -1, Right = 1 };

[[nodiscard]] constexpr RoadSide opposite(RoadSide side) {
    return side == RoadSide::Left ? RoadSide::Right : RoadSide::Left;
}

/// The unit vector that leaves the road on `side`.
[[nodiscard]] constexpr Vec2 outward(Vec2 tangent, RoadSide side) {
    return side == RoadSide::Left ? left_of(tangent) : -left_of(tangent);
}

/// The point `lateral_m` from the centre line.
[[nodiscard]] constexpr Vec2 beside(const AxisSample& road, RoadSide side, double lateral_m) {
    return road.position + outward(road.tangent, side) * lateral_m;
}

[[nodiscard]] constexpr RoadSide side_of(const AxisHit& hit) {
    return hit.offset > 0 ? RoadSide::Left : RoadSide::Right;
}

}  // namespace marl::stage
