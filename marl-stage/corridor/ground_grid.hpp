#pragma once

#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {

/// The road and its earthworks as a mesh on whole metres: what the car collides with.
struct GroundGrid {
    LayerMesh mesh;                     ///< Positions, normals, uv0 and triangles.
    std::vector<SurfaceClass> classes;  ///< One a triangle.
    double z_min = std::numeric_limits<double>::max();
    double z_max = std::numeric_limits<double>::lowest();
};

/// `classes` has one entry an axis point. Fails when the box around the roads is too large.
[[nodiscard]] Result<GroundGrid> build_ground_grid(const Axis& axis, std::span<const SurfaceClass> classes,
                                                   const std::optional<FloatGrid>& terrain);

/// The vertex positions of `build_ground_grid`'s mesh, in the same order, and their height range, without the
/// triangles, normals and classes that cost most of its time: all that fitting a stage into its host reads.
/// Fails as `build_ground_grid` does.
[[nodiscard]] Result<GroundGrid> build_ground_vertices(const Axis& axis, const std::optional<FloatGrid>& terrain);

}  // namespace marl::stage
