#pragma once

#include <span>
#include <vector>

#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

struct ClipVertex {
    GameVertex vertex;
    uint32_t source = no_vertex;  ///< Its index in its mesh; none for a vertex made by clipping.
};

/// The part of a convex polygon inside a rectangle, wound the same way, with every attribute interpolated.
[[nodiscard]] std::vector<ClipVertex> clip_polygon(std::span<const ClipVertex> polygon, const Rect& window);

}  // namespace marl::stage
