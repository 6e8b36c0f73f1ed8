#pragma once

#include <limits>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

/// Inside out, so that the first thing it encloses is all of it; finite, so that it can be written as it is.
inline constexpr GameBox empty_box = [] {
    constexpr double largest = std::numeric_limits<double>::max();
    return GameBox{{largest, largest, largest}, {-largest, -largest, -largest}};
}();

/// Widens `box` to hold `more`. A coordinate that is not a number changes nothing.
inline void enclose(GameBox& box, const GameBox& more) {
    box.min = {min_of(box.min.x, more.min.x), min_of(box.min.y, more.min.y), min_of(box.min.z, more.min.z)};
    box.max = {max_of(box.max.x, more.max.x), max_of(box.max.y, more.max.y), max_of(box.max.z, more.max.z)};
}

inline void enclose(GameBox& box, Vec3 point) { enclose(box, GameBox{point, point}); }

}  // namespace marl::stage
