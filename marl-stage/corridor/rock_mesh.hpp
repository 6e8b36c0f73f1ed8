#pragma once

#include <span>
#include <vector>

#include "marl-stage/corridor/rock_faces.hpp"

namespace marl::stage {

enum class RockKind : uint8_t { Rock, Bank };

/// A steep triangle of the ground.
struct SteepFace {
    size_t triangle = 0;  ///< Its index in the ground mesh.
    TriangleFacts facts;
    std::vector<uint32_t> neighbours;  ///< The faces of the same list that share an edge with it.
    uint32_t region = 0;
    RockKind kind = RockKind::Rock;
};

/// For each vertex of `ground`, the distance along the edges of `faces` from the nearest vertex flagged in
/// `is_border`; 0 where there is no such path.
[[nodiscard]] std::vector<double> border_depths(const LayerMesh& ground, std::span<const SteepFace> faces,
                                                const std::vector<bool>& is_border);

/// For each vertex of `ground`, whether one of `triangles` uses it.
[[nodiscard]] std::vector<bool> vertices_used_by(const LayerMesh& ground, std::span<const Triangle> triangles);

/// Meshes the faces, in place on the ground. Each stretch that faces one way gets its own flat texture projection;
/// green in the vertex colour blends the rock into the `remaining` ground near its border and where it is gentle.
[[nodiscard]] RockFaces build_rock_mesh(const LayerMesh& ground, std::span<const SteepFace> faces,
                                        std::vector<Triangle> remaining);

}  // namespace marl::stage
