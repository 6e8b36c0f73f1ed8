#pragma once

#include <optional>
#include <span>

#include "marl-stage/corridor/road_mesh.hpp"
#include "marl-stage/terrain/height_grid.hpp"
#include "marl-stage/terrain/seam.hpp"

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

/// `build_terrain` in two halves, so that the second, which runs mostly on one core, can go on beside other work.
/// The first gives the heights and the terrain simplified chunk by chunk; the second simplifies it once more across
/// the chunks' borders. Both together give the very mesh of `build_terrain`.
struct TerrainDraft {
    std::vector<uint8_t> fixed;  ///< One byte a grid vertex: 1 where the ground grid set its height.
    Seam seam;
    std::vector<Triangle> chunks;  ///< The triangles outside the seam, each chunk simplified apart.
};

/// Fills `grid` with the terrain's heights (left empty for an empty box) and fails as `build_terrain` does.
[[nodiscard]] Result<TerrainDraft> draft_terrain(const Axis& axis, const std::optional<FloatGrid>& raster,
                                                 std::span<const Vec3> ground_points, const RoadMeshes& road,
                                                 HeightGrid& grid);
/// The mesh of the terrain of `grid` and `draft`; reads them only, so other threads may read them meanwhile.
/// Fails when memory runs out.
[[nodiscard]] Result<LayerMesh> finish_terrain(const HeightGrid& grid, const TerrainDraft& draft);

}  // namespace marl::stage
