#pragma once

#include "marl-base/math.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

/// Inside out, so that the first box united with it is the result.
inline constexpr GameBox no_box{{infinity, infinity, infinity}, {-infinity, -infinity, -infinity}};

/// The box around both. A coordinate that is not a number is ignored.
[[nodiscard]] constexpr GameBox united(const GameBox& a, const GameBox& b) {
    return {{min_of(a.min.x, b.min.x), min_of(a.min.y, b.min.y), min_of(a.min.z, b.min.z)},
            {max_of(a.max.x, b.max.x), max_of(a.max.y, b.max.y), max_of(a.max.z, b.max.z)}};
}

}  // namespace marl::stage
