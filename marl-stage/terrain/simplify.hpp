#pragma once

#include <functional>
#include <span>
#include <vector>

#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {

/// Heights are scaled by this before simplifying: a vertex may then move twenty times more in height than across.
inline constexpr float simplifier_height_scale = 0.05f;

/// Removes triangles, down to `target_index_count` if it can, while the surface stays within `target_error` (in the
/// unit of `positions`). Vertices on the open border stay, as do those flagged in `locked`, which may be empty.
[[nodiscard]] std::vector<uint32_t> simplify_indices(std::span<const uint32_t> indices,
                                                     std::span<const Vec3f> positions, size_t target_index_count,
                                                     float target_error, std::span<const uint8_t> locked = {});

/// The vertices that some triangles refer to, by index, however they are stored. Read from several threads.
struct VertexSource {
    std::function<Vec3(uint32_t)> position;
    std::function<Vec3(uint32_t)> normal;
    std::function<bool(uint32_t)> is_locked = [](uint32_t) { return false; };
};

/// As few of the vertices as keep the ground within `height_error_m`. `origin` is a point near them.
[[nodiscard]] std::vector<Triangle> simplify_region(std::span<const Triangle> triangles, const VertexSource& vertices,
                                                    Vec2 origin, float height_error_m);

/// A mesh of the triangles that have an area, with the positions and normals of just the vertices that they use.
[[nodiscard]] LayerMesh assemble_mesh(std::span<const Triangle> triangles, const VertexSource& vertices);

}  // namespace marl::stage
