#pragma once

#include "marl-base/vec.hpp"

namespace marl::apercu {

/// The frame of the flat map: metres east and south of its north-west corner.
struct MapFrame {
    double left = 0;
    double top = 0;
    /// Whether that edge is set by the route's margin rather than by the end of the relief.
    bool left_inside = false;
    bool top_inside = false;

    [[nodiscard]] Vec2 to_map(Vec2 local) const { return {local.x - left, top - local.y}; }
};

}  // namespace marl::apercu
