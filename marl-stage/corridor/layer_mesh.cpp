#include "marl-stage/corridor/layer_mesh.hpp"

#include <algorithm>
#include <cmath>

namespace marl::stage {
namespace {

constexpr double negligible = 1e-12;

/// How far `normal` must lean towards the vertical, from 0 to 1, to get in front of an upward face.
double lean_to_clear(Vec3 normal, Vec3 face) {
    const double face_length = length(face);
    if (!(face.z > 0) || face_length < negligible) return 0;
    const double facing = dot(unit_vector(normal), face) / face_length;
    if (facing > 0) return 0;
    return min_of(facing / (face.z / face_length - facing) * -1.1 + 0.02, 1.0);
}

}  // namespace

double slope_degrees(Vec3 normal) { return to_degrees(std::acos(clamp(normal.z, -1, 1))); }

TriangleFacts triangle_slope(std::span<const Vec3> positions, const Triangle& triangle) {
    const Vec3 face = face_normal(positions, triangle);
    const double double_area = length(face);
    const Vec3 normal = double_area > 0 ? face / double_area : Vec3{0, 0, 1};
    return {.normal = normal,
            .slope = slope_degrees(normal),
            .area = double_area * 0.5,
            .centroid = centroid_of(positions, triangle)};
}

void triangulate_strip(LayerMesh& mesh, size_t rows, uint32_t columns, uint32_t base) {
    const auto add_upward = [&](uint32_t a, uint32_t b, uint32_t c) {
        const bool upward = face_normal(mesh.positions, {a, b, c}).z >= 0;
        mesh.triangles.push_back(upward ? Triangle{a, b, c} : Triangle{a, c, b});
    };
    for (uint32_t row = 0; row + 1 < rows; ++row) {
        for (uint32_t column = 0; column + 1 < columns; ++column) {
            const uint32_t corner = base + row * columns + column;
            add_upward(corner, corner + 1, corner + columns + 1);
            add_upward(corner, corner + columns + 1, corner + columns);
        }
    }
}

std::vector<Vec3> summed_face_normals(const LayerMesh& mesh) {
    std::vector<Vec3> sums(mesh.positions.size());
    for (const Triangle& triangle : mesh.triangles) {
        const Vec3 face = face_normal(mesh.positions, triangle);
        for (const uint32_t vertex : triangle) sums[vertex] += face;
    }
    return sums;
}

void fix_normals(LayerMesh& mesh) {
    const size_t count = mesh.positions.size();
    std::vector<bool> backwards(count);
    for (const Triangle& triangle : mesh.triangles) {
        const Vec3 face = face_normal(mesh.positions, triangle);
        for (const uint32_t vertex : triangle) {
            if (dot(mesh.normals[vertex], face) < 0) backwards[vertex] = true;
        }
    }

    std::vector<double> leans(count);
    for (const Triangle& triangle : mesh.triangles) {
        for (const uint32_t vertex : triangle) {
            if (!backwards[vertex]) continue;
            const Vec3 face = face_normal(mesh.positions, triangle);
            leans[vertex] = max_of(leans[vertex], lean_to_clear(mesh.normals[vertex], face));
        }
    }

    const std::vector<Vec3> face_sums = summed_face_normals(mesh);
    for (size_t vertex = 0; vertex < count; ++vertex) {
        const Vec3 sum = face_sums[vertex];
        if (!backwards[vertex] || std::max({std::abs(sum.x), std::abs(sum.y), std::abs(sum.z)}) <= negligible) continue;
        mesh.normals[vertex] = unit_vector(unit_vector(sum) * (1 - leans[vertex]) + Vec3{0, 0, leans[vertex]});
    }
}

}  // namespace marl::stage
