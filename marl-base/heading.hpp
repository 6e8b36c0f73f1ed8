#pragma once

#include <cmath>

#include "marl-base/vec.hpp"

namespace marl {

/// The angle of a direction, in radians counter-clockwise from the x axis.
[[nodiscard]] inline double heading_of(Vec2 direction) { return std::atan2(direction.y, direction.x); }

/// The unit vector of that angle.
[[nodiscard]] inline Vec2 direction_at(double heading) { return {std::cos(heading), std::sin(heading)}; }

/// A point of the plane, at height `z`.
[[nodiscard]] constexpr Vec3 at_height(Vec2 point, double z) { return {point.x, point.y, z}; }

}  // namespace marl
