#include "marl-stage/terrain/simplify.hpp"

#include <meshoptimizer.h>

#include <algorithm>

#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/numbering.hpp"

namespace marl::stage {
namespace {

constexpr size_t items_per_task = 16384;

/// False too when a height is missing.
bool has_area(const Triangle& triangle, const VertexSource& vertices) {
    const std::array corners = {vertices.position(triangle[0]), vertices.position(triangle[1]),
                                vertices.position(triangle[2])};
    const Vec3 face = face_normal(corners, {0, 1, 2});
    return dot(face, face) >= 1e-12;
}

/// Returns the former index of each vertex. A whole mesh uses so many of its source's vertices that a plain table of
/// them all is quicker than a `Numbering`.
std::vector<uint32_t> renumber_by_first_use(std::span<Triangle> triangles) {
    uint32_t highest = 0;
    for (const Triangle& triangle : triangles) highest = std::max(highest, std::ranges::max(triangle));
    std::vector<uint32_t> numbers(size_t{highest} + 1, no_vertex);
    std::vector<uint32_t> sources;
    for (Triangle& triangle : triangles) {
        for (uint32_t& vertex : triangle) {
            if (numbers[vertex] == no_vertex) {
                numbers[vertex] = static_cast<uint32_t>(sources.size());
                sources.push_back(vertex);
            }
            vertex = numbers[vertex];
        }
    }
    return sources;
}

}  // namespace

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
    std::vector<uint8_t> kept(triangles.size());
    parallel_batches(triangles.size(), items_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) kept[i] = has_area(triangles[i], vertices);
    });

    LayerMesh mesh;
    mesh.triangles.reserve(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (kept[i]) mesh.triangles.push_back(triangles[i]);
    }
    const std::vector<uint32_t> sources = renumber_by_first_use(mesh.triangles);
    mesh.positions.resize(sources.size());
    mesh.normals.resize(sources.size());
    parallel_batches(sources.size(), items_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            mesh.positions[i] = vertices.position(sources[i]);
            mesh.normals[i] = vertices.normal(sources[i]);
        }
    });
    fix_normals(mesh);
    return mesh;
}

}  // namespace marl::stage
