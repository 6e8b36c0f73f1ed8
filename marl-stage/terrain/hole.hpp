#pragma once

#include <array>
#include <vector>

#include "marl-stage/terrain/outline.hpp"

namespace marl::stage {

struct StitchVertex {
    StitchPoint point;
    bool on_road_edge = false;
};

using StitchTriangle = std::array<StitchVertex, 3>;

struct StitchResult {
    /// One byte a terrain cell, row by row: 1 for the cells that the road takes away.
    std::vector<uint8_t> removed_cells;
    /// Counter-clockwise. They fill the removed cells up to 0.1 m under the road, and none crosses the road's edge.
    /// Against a cell that stays, their vertices are that cell's corners and the middles of its sides.
    std::vector<StitchTriangle> triangles;
};

/// Cuts the road's hole in the terrain and fills the gap around the road, in plan only: heights are the caller's.
/// Fails when the lattice is too large.
[[nodiscard]] Result<StitchResult> stitch_hole(const Lattice& lattice, const RoadMeshes& road);

}  // namespace marl::stage
