#include "marl-stage/terrain/simplify.hpp"

#include <meshoptimizer.h>

#include "marl-stage/corridor/numbering.hpp"

namespace marl::stage {

std::vector<uint32_t> simplify_indices(std::span<const uint32_t> indices, std::span<const Vec3f> positions,
                                       size_t target_index_count, float target_error, std::span<const uint8_t> locked) {
    if (indices.empty()) return {};
    std::vector<uint32_t> simplified(indices.size());
    simplified.resize(meshopt_simplifyWithAttributes(
        simplified.data(), indices.data(), indices.size(), &positions[0].x, positions.size(), sizeof(Vec3f), nullptr, 0,
        nullptr, 0, locked.empty() ? nullptr : locked.data(), target_index_count, target_error,
        meshopt_SimplifyLockBorder | meshopt_SimplifyErrorAbsolute, nullptr));
    return simplified;
}

std::vector<Triangle> simplify_region(std::span<const Triangle> triangles, const VertexSource& vertices, Vec2 origin,
                                      float height_error_m) {
    Numbering numbering;
    std::vector<uint32_t> indices;
    std::vector<Vec3f> positions;
    std::vector<uint8_t> locked;
    indices.reserve(3 * triangles.size());
    for (const Triangle& triangle : triangles) {
        for (const uint32_t vertex : triangle) {
            const auto [index, is_new] = numbering.add(vertex);
            indices.push_back(index);
            if (!is_new) continue;
            const Vec3 position = vertices.position(vertex);
            positions.push_back(narrow(Vec3{position.x - origin.x, position.y - origin.y, position.z}));
            positions.back().z *= simplifier_height_scale;
            locked.push_back(vertices.is_locked(vertex));
        }
    }

    indices = simplify_indices(indices, positions, 0, height_error_m * simplifier_height_scale, locked);
    std::vector<Triangle> simplified(indices.size() / 3);
    for (size_t i = 0; i < indices.size(); ++i)
        simplified[i / 3][i % 3] = static_cast<uint32_t>(numbering.keys()[indices[i]]);
    return simplified;
}

LayerMesh assemble_mesh(std::span<const Triangle> triangles, const VertexSource& vertices) {
    LayerMesh mesh;
    Numbering numbering;
    mesh.triangles.reserve(triangles.size());
    // A surface has little more than one vertex for two triangles.
    mesh.positions.reserve(triangles.size() * 5 / 9);
    mesh.normals.reserve(triangles.size() * 5 / 9);
    for (Triangle triangle : triangles) {
        const std::array corners = {vertices.position(triangle[0]), vertices.position(triangle[1]),
                                    vertices.position(triangle[2])};
        const Vec3 face = face_normal(corners, {0, 1, 2});
        const bool has_area = dot(face, face) >= 1e-12;  // False too when a height is missing.
        if (!has_area) continue;
        for (size_t i = 0; i < 3; ++i) {
            const auto [index, is_new] = numbering.add(triangle[i]);
            if (is_new) {
                mesh.positions.push_back(corners[i]);
                mesh.normals.push_back(vertices.normal(triangle[i]));
            }
            triangle[i] = index;
        }
        mesh.triangles.push_back(triangle);
    }
    fix_normals(mesh);
    return mesh;
}

}  // namespace marl::stage
