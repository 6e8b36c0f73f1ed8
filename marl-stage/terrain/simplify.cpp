#include "marl-stage/terrain/simplify.hpp"

#include <meshoptimizer.h>

#include <algorithm>
#include <ranges>

#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/numbering.hpp"

namespace marl::stage {
namespace {

constexpr size_t items_per_task = 16384;
/// A numbering by table takes four bytes for each index in the range of those used: up to this many a corner.
constexpr size_t table_range_per_corner = 8;

/// False too when a height is missing.
bool has_area(const Triangle& triangle, const VertexSource& vertices) {
    const std::array corners = {vertices.position(triangle[0]), vertices.position(triangle[1]),
                                vertices.position(triangle[2])};
    const Vec3 face = face_normal(corners, {0, 1, 2});
    return dot(face, face) >= 1e-12;
}

/// Numbers the vertices from 0 in the order of their first use, in place, and returns the former index of each.
/// `corners` is a range of the indices, by reference. Where they lie close together, as those of a region of the
/// ground grid do, a plain table over their range is much quicker than a `Numbering`, and gives the same numbers.
template <class Corners>
std::vector<uint32_t> number_by_first_use(Corners&& corners) {
    if (std::ranges::empty(corners)) return {};
    const auto [lowest, highest] = std::ranges::minmax(corners);
    const auto corner_count = static_cast<size_t>(std::ranges::distance(corners));
    std::vector<uint32_t> sources;
    const size_t range = size_t{highest - lowest} + 1;
    if (range > table_range_per_corner * corner_count) {
        Numbering numbering;
        for (uint32_t& vertex : corners) vertex = numbering.add(vertex).number;
        for (const uint64_t key : numbering.keys()) sources.push_back(static_cast<uint32_t>(key));
        return sources;
    }
    std::vector<uint32_t> numbers(range, no_vertex);
    for (uint32_t& vertex : corners) {
        uint32_t& number = numbers[vertex - lowest];
        if (number == no_vertex) {
            number = static_cast<uint32_t>(sources.size());
            sources.push_back(vertex);
        }
        vertex = number;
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
    std::vector<uint32_t> indices;
    indices.reserve(3 * triangles.size());
    for (const Triangle& triangle : triangles) indices.insert(indices.end(), triangle.begin(), triangle.end());
    const std::vector<uint32_t> sources = number_by_first_use(indices);
    std::vector<Vec3f> positions(sources.size());
    std::vector<uint8_t> locked(sources.size());
    parallel_batches(sources.size(), items_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const Vec3 position = vertices.position(sources[i]);
            positions[i] = narrow(Vec3{position.x - origin.x, position.y - origin.y, position.z});
            positions[i].z *= simplifier_height_scale;
            locked[i] = vertices.is_locked(sources[i]);
        }
    });

    const std::vector<uint32_t> kept =
        simplify_indices(indices, positions, 0, height_error_m * simplifier_height_scale, locked);
    std::vector<Triangle> simplified(kept.size() / 3);
    for (size_t i = 0; i < kept.size(); ++i) simplified[i / 3][i % 3] = sources[kept[i]];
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
    const std::vector<uint32_t> sources = number_by_first_use(mesh.triangles | std::views::join);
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
