/*
 * Finds the road's surface over a point and keeps terrain heights beneath it. The constructor
 * files each road triangle under the lattice cells that its bounds touch, row by row; surface_at
 * then tests just the triangles filed near the point, and cover_height lowers a height by what it
 * finds.
 */
#include "marl-stage/terrain/cover.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/segment.hpp"

namespace marl::stage {
namespace {

constexpr double cover_range_m = 0.006;  // A little more than cleaning moves the road's outline.
constexpr double edge_margin_m = 0.01;
constexpr double inner_margin_m = 0.03;

std::optional<double> height_on(const LayerMesh& mesh, const Triangle& triangle, Vec2 point) {
    const double double_area = face_normal(mesh.positions, triangle).z;
    // A triangle seen edge-on has no single height over a point, and its area could not be divided
    // by.
    if (std::abs(double_area) < 1e-12) return std::nullopt;
    double height = 0;
    for (size_t corner = 0; corner < 3; ++corner) {
        const Vec2 from = mesh.positions[triangle[(corner + 1) % 3]].xy();
        const Vec2 to = mesh.positions[triangle[(corner + 2) % 3]].xy();
        // The corner's barycentric weight: for corners (0,0), (1,0), (0,1) and the point (0.25,
        // 0.25) they are 0.5, 0.25 and 0.25. Dividing by the signed area makes either winding
        // work.
        const double weight = cross(from - point, to - point) / double_area;
        // A point just outside an edge is still accepted, and its height follows the triangle's
        // plane beyond that edge.
        if (weight < 0 && distance_to_segment(point, from, to) > cover_range_m) return std::nullopt;
        height += weight * mesh.positions[triangle[corner]].z;
    }
    return height;
}

}  // namespace

template <class Visit>
void RoadTriangleIndex::for_cells(const Rect& box, const Visit& visit) const {
    // Cells are one unit wide and the ends are exclusive: with x0 = 100, a box from 101.2 to 103.5
    // visits columns 1, 2 and 3.
    const size_t end_column = std::min(floor_to<size_t>(box.max.x - lattice_.x0 + 1), lattice_.nx);
    const size_t end_row = std::min(floor_to<size_t>(box.max.y - lattice_.y0 + 1), lattice_.ny);
    for (size_t row = floor_to<size_t>(box.min.y - lattice_.y0); row < end_row; ++row) {
        for (uint32_t column = floor_to<uint32_t>(box.min.x - lattice_.x0); column < end_column; ++column)
            visit(column, row);
    }
}

RoadTriangleIndex::RoadTriangleIndex(const Lattice& lattice, const RoadMeshes& road)
    : lattice_(lattice), rows_(lattice.ny) {
    for (const LayerMesh* mesh : road.all()) {
        for (uint32_t triangle = 0; triangle < mesh->triangles.size(); ++triangle) {
            for_cells(plan_bounds(mesh->positions, mesh->triangles[triangle]), [&](uint32_t column, size_t row) {
                rows_[row].push_back({column, triangle, mesh});
            });
        }
    }
    // surface_at's binary search needs this order. Each row is a vector of its own, so the threads
    // share nothing they write.
    parallel_for(rows_.size(), [&](size_t row) { std::ranges::stable_sort(rows_[row], {}, &Entry::column); });
}

std::optional<double> RoadTriangleIndex::surface_at(Vec2 point) const {
    const Vec2 range{cover_range_m, cover_range_m};
    std::optional<double> highest;
    for_cells({point - range, point + range}, [&](uint32_t column, size_t row) {
        for (const Entry& entry : std::ranges::equal_range(rows_[row], column, {}, &Entry::column)) {
            // An empty optional compares below any height, so triangles that miss the point do not
            // count.
            highest = std::max(highest, height_on(*entry.mesh, entry.mesh->triangles[entry.triangle], point));
        }
    });
    return highest;
}

double cover_height(const RoadTriangleIndex& road, Vec2 point, double height, bool on_road_edge) {
    const std::optional<double> surface = road.surface_at(point);
    // With a surface at 10.00, a height of 10.20 becomes 9.99 on the edge and 9.97 inside, while
    // 9.50 stays as it is.
    return surface ? min_of(height, *surface - (on_road_edge ? edge_margin_m : inner_margin_m)) : height;
}

}  // namespace marl::stage
