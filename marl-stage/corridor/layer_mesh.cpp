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

/// The vertices whose normal points behind one of their triangles, in ascending order.
std::vector<uint32_t> backward_vertices(const LayerMesh& mesh) {
    std::vector<uint32_t> vertices;
    for (const Triangle& triangle : mesh.triangles) {
        const Vec3 face = face_normal(mesh.positions, triangle);
        for (const uint32_t vertex : triangle) {
            if (dot(mesh.normals[vertex], face) < 0) vertices.push_back(vertex);
        }
    }
    std::ranges::sort(vertices);
    vertices.erase(std::ranges::unique(vertices).begin(), vertices.end());
    return vertices;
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
    const std::vector<uint32_t> vertices = backward_vertices(mesh);
    std::vector<bool> is_backward(mesh.positions.size());
    for (const uint32_t vertex : vertices) is_backward[vertex] = true;

    std::vector<Vec3> face_sums(vertices.size());
    std::vector<double> leans(vertices.size());
    for (const Triangle& triangle : mesh.triangles) {
        for (const uint32_t vertex : triangle) {
            if (!is_backward[vertex]) continue;
            const auto i = static_cast<size_t>(std::ranges::lower_bound(vertices, vertex) - vertices.begin());
            const Vec3 face = face_normal(mesh.positions, triangle);
            face_sums[i] += face;
            leans[i] = max_of(leans[i], lean_to_clear(mesh.normals[vertex], face));
        }
    }
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vec3 sum = face_sums[i];
        if (std::max({std::abs(sum.x), std::abs(sum.y), std::abs(sum.z)}) <= negligible) continue;
        mesh.normals[vertices[i]] = unit_vector(unit_vector(sum) * (1 - leans[i]) + Vec3{0, 0, leans[i]});
    }
}

}  // namespace marl::stage
