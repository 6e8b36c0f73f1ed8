#pragma once

#include <array>
#include <optional>
#include <span>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {

/// The visible road, one mesh a material. Any may be empty. The bytes of a vertex colour are, lowest first: fade
/// towards the centre line, shade, 0, wear.
struct RoadMeshes {
    LayerMesh road;           ///< Unpaved carriageway.
    LayerMesh roadside;       ///< The strips beside it.
    LayerMesh asphalt;        ///< Paved carriageway.
    LayerMesh asphalt_inner;  ///< The narrow strips along its edges,
    LayerMesh asphalt_outer;  ///< and the wide ones beyond.

    [[nodiscard]] std::array<const LayerMesh*, 5> all() const {
        return {&road, &roadside, &asphalt, &asphalt_inner, &asphalt_outer};
    }
};

/// Meshes every piece of the axis. `classes` has one entry an axis point.
[[nodiscard]] RoadMeshes build_road_meshes(const Axis& axis, std::span<const SurfaceClass> classes,
                                           const std::optional<FloatGrid>& terrain);

}  // namespace marl::stage
