#pragma once

#include <vector>

#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/terrain/cover.hpp"
#include "marl-stage/terrain/height_grid.hpp"
#include "marl-stage/terrain/hole.hpp"

namespace marl::stage {

/// The terrain next to the road, at half-metre resolution: the stitching, and a fan in each cell around it.
struct Seam {
    /// One byte a grid vertex: 1 when the four cells around it belong to the seam.
    std::vector<uint8_t> marks;
    /// An index below the grid's vertex count is a grid vertex; the others follow in the two lists.
    std::vector<Triangle> triangles;
    std::vector<Vec3> positions;  ///< The height is NaN off the earthworks.
    std::vector<Vec3> normals;

    [[nodiscard]] bool has_cell(const Lattice& lattice, size_t column, size_t row) const {
        const size_t corner = lattice.index(column, row);
        return marks[corner] || marks[corner + 1] || marks[corner + lattice.nx] || marks[corner + lattice.nx + 1];
    }
};

/// What the seam takes of the road alone: the hole that it leaves in the lattice, stitched, and its triangles by cell.
/// Made from the lattice and the road meshes only, which it borrows, so that it may be made beside the heights.
struct RoadHole {
    StitchResult stitching;
    RoadTriangleIndex road;
};

/// Fails as `stitch_hole` does.
[[nodiscard]] Result<RoadHole> cut_road_hole(const Lattice& lattice, const RoadMeshes& road);

/// Also lowers the vertices of `grid` that the stitching takes under the road. `hole` is the road's hole in that very
/// lattice.
[[nodiscard]] Seam build_seam(HeightGrid& grid, const Axis& axis, const GroundFunction& ground, const RoadHole& hole);

}  // namespace marl::stage
