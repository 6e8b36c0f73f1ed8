#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-base/rect.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

/// Three vertex indices, counter-clockwise seen from above.
using Triangle = std::array<uint32_t, 3>;

/// One material layer of the ground, in stage-local metres. Every list but `positions` and `triangles` may be
/// short or empty; the missing vertices take defaults when the mesh is cut into tiles.
struct LayerMesh {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uv0;
    std::vector<std::array<Vec2, 3>> uvs;  ///< uv1, uv2, uv3.
    std::vector<uint32_t> colours;         ///< 0xAARRGGBB.
    std::vector<Vec3> tangents;
    std::vector<Triangle> triangles;
};

/// Stands for a vertex that does not exist.
inline constexpr uint32_t no_vertex = UINT32_MAX;

/// uv1 to uv3 of the ground that is not road.
inline constexpr std::array<Vec2, 3> plain_uvs = {{{0, 1}, {0, 1}, {0, 0}}};

/// Texture coordinates of bare ground: one repeat every 4 m.
[[nodiscard]] inline Vec2 ground_uv(Vec3 position) { return position.xy() * 0.25; }

struct TriangleFacts {
    Vec3 normal;       ///< Straight up for a degenerate triangle.
    double slope = 0;  ///< Degrees from the horizontal; above 90 for an overhang.
    double area = 0;
    Vec3 centroid;
};

[[nodiscard]] TriangleFacts triangle_slope(std::span<const Vec3> positions, const Triangle& triangle);

/// Slope, in degrees, of the surface that has this unit normal.
[[nodiscard]] double slope_degrees(Vec3 normal);

/// Normal whose length is twice the triangle's area; its z is twice the signed area seen from above.
[[nodiscard]] inline Vec3 face_normal(std::span<const Vec3> positions, const Triangle& triangle) {
    const Vec3 first = positions[triangle[0]];
    return cross(positions[triangle[1]] - first, positions[triangle[2]] - first);
}

[[nodiscard]] inline Vec3 centroid_of(std::span<const Vec3> positions, const Triangle& triangle) {
    return (positions[triangle[0]] + positions[triangle[1]] + positions[triangle[2]]) / 3;
}

/// The triangle's bounding rectangle, seen from above.
[[nodiscard]] inline Rect plan_bounds(std::span<const Vec3> positions, const Triangle& triangle) {
    Rect bounds;
    for (const uint32_t vertex : triangle) bounds.include(positions[vertex].xy());
    return bounds;
}

/// `vector` at unit length; a null vector stays null.
[[nodiscard]] inline Vec3 unit_vector(Vec3 vector) { return vector / max_of(length(vector), 1e-12); }

/// Unit normal of ground that rises by `gradient` metres per metre along x and y.
[[nodiscard]] inline Vec3 normal_of_gradient(Vec2 gradient) { return unit_vector({-gradient.x, -gradient.y, 1}); }

/// The unit vector that heads along the horizontal `heading` on the surface that has this normal.
[[nodiscard]] inline Vec3 tangent_along(Vec2 heading, Vec3 normal) {
    return unit_vector({heading.x, heading.y, -dot(heading, normal.xy()) / max_of(normal.z, 0.05)});
}

/// Appends upward triangles over `rows` rows of `columns` vertices, laid out row by row from vertex `base`.
void triangulate_strip(LayerMesh& mesh, size_t rows, uint32_t columns, uint32_t base);

/// For each vertex, the sum of `face_normal` over its triangles.
[[nodiscard]] std::vector<Vec3> summed_face_normals(const LayerMesh& mesh);

/// Replaces the normals that point behind one of their own triangles, which would be lit from the back.
void fix_normals(LayerMesh& mesh);

}  // namespace marl::stage
