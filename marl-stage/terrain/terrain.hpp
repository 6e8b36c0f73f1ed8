#pragma once

#include <optional>
#include <span>

#include "marl-stage/corridor/road_mesh.hpp"
#include "marl-stage/terrain/height_grid.hpp"

namespace marl::stage {

struct TerrainMesh {
    LayerMesh mesh;  ///< Positions, normals, uv0 and triangles.
    HeightGrid grid;
};

/// The ground over the whole raster, with the road cut out and the hole stitched to just under the road's edge.
/// `ground_points` are the vertices of the ground grid, whose heights are kept. Away from the road the mesh is
/// simplified to 5 cm. Fails when the box is too large.
[[nodiscard]] Result<TerrainMesh> build_terrain(const Axis& axis, const std::optional<FloatGrid>& raster,
                                                std::span<const Vec3> ground_points, const RoadMeshes& road);

}  // namespace marl::stage
