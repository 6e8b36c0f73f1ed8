#pragma once

// Beyond the stage's own terrain, flat cards painted with trees stand along the edges of the real forest.

#include <vector>

#include "marl-base/grid.hpp"
#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/lattice.hpp"

namespace marl::stage {

/// One card, in stage-local metres.
struct TreeLine {
    Vec3 base;       ///< The middle of its lower edge, sunk into the far land.
    double yaw = 0;  ///< Radians: it runs along (cos yaw, sin yaw).
    double length = 0;
    double height = 0;
};

inline constexpr size_t max_treelines = 60'000;

/// Where cards may stand.
struct TreeLineSite {
    const ByteGrid& forest;  ///< The far forest raster, and the heights of the ring under it.
    const FloatGrid& heights;
    const Axis& axis;
    Lattice stage_terrain;  ///< Has real trees, and no cards.
    Vec2 keep_out;          ///< `host_keep_out_point` in the stage's frame.
};

/// Spread evenly over the whole ring, even when `max_treelines` is reached.
[[nodiscard]] std::vector<TreeLine> place_treelines(const TreeLineSite& site);

}  // namespace marl::stage
