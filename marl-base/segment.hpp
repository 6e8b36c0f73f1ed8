#pragma once

#include "marl-base/math.hpp"
#include "marl-base/vec.hpp"

namespace marl {

/// Distance from `point` to the nearest point of a segment, which may have no length.
[[nodiscard]] inline double distance_to_segment(Vec2 point, Vec2 from, Vec2 to) {
    const Vec2 along = to - from;
    const double t = clamp(dot(point - from, along) / max_of(dot(along, along), 1e-18), 0, 1);
    return length(point - from - along * t);
}

}  // namespace marl
