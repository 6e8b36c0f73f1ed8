#pragma once

#include <optional>
#include <vector>

#include "marl-base/grid.hpp"
#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {

/// From this slope up, in degrees, ground is rock wherever it lies.
inline constexpr double rock_slope_deg = 60;

/// The ground, split by what it is made of. The three parts fit without a gap.
struct RockFaces {
    std::vector<Triangle> remaining;  ///< Triangles of the ground mesh that stay ground.
    LayerMesh rock;                   ///< Steep faces in the open.
    LayerMesh bank;                   ///< Steep faces under trees.
};

/// Grows rock from the steepest triangles of `ground`, and keeps the patches that are large and wide enough.
[[nodiscard]] RockFaces find_rock_faces(const LayerMesh& ground, const std::optional<FloatGrid>& vegetation,
                                        const std::optional<ByteGrid>& ortho);

}  // namespace marl::stage
