/*
 * Samples the finished ground at the lattice vertices near the roads and joins the samples into a
 * triangle mesh with normals, texture coordinates and a surface class for each triangle. Both
 * public builders take the lattice from `lattice_around`, refuse it if a side is too long, and get
 * their positions from `vertices_of`, which is why their vertices agree in order. The full build
 * then fills a `VertexTable`, from which `connect_vertex` finds neighbours, and classifies the
 * triangles last, by their centroids.
 */
#include "marl-stage/corridor/ground_grid.hpp"

#include <new>
#include <tuple>

#include "marl-base/concatenate.hpp"
#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/corridor/lattice.hpp"

namespace marl::stage {
namespace {

constexpr double box_margin_m = 45;
// The marks measure from axis points, `ground_height` from foot points that may lie between them.
// The search therefore reaches farther than the earthworks, and `ground_height` rejects the
// surplus.
constexpr double search_margin_m = earthworks_extent_m + 1.5;
constexpr size_t triangles_per_task = 4096;

/// The mesh vertex of each lattice vertex.
struct VertexTable {
    Lattice lattice;
    std::vector<uint32_t> vertices;

    /// Stepping back from column or row 0 wraps around, and finds no vertex either.
    [[nodiscard]] uint32_t at(size_t column, size_t row) const {
        return column < lattice.nx && row < lattice.ny ? vertices[lattice.index(column, row)] : no_vertex;
    }
};

Lattice lattice_around(const Axis& axis) {
    // Without points there is no box to measure. One vertex that nothing marks leads to an empty
    // grid.
    if (axis.points.empty()) return {.nx = 1, .ny = 1};
    Rect box;
    for (const Vec3& point : axis.points) box.include(point.xy());
    const double x0 = std::floor(box.min.x - box_margin_m);
    const double y0 = std::floor(box.min.y - box_margin_m);
    // The 1 counts the vertex at the start. With points from x = 10.5 to 20.5, x0 is -35 and nx is
    // ceil(101.5) = 102, so the last column stands at 66, past the 65.5 that the margin asks for.
    return {x0, y0, ceil_to<size_t>(box.max.x + box_margin_m - x0 + 1),
            ceil_to<size_t>(box.max.y + box_margin_m - y0 + 1)};
}

std::vector<Vec3> earthwork_points(const Lattice& lattice, const Axis& axis, const std::optional<FloatGrid>& terrain) {
    const std::vector<uint8_t> marks = mark_near_axis(lattice, axis, search_margin_m);
    // One list a row lets the threads append without sharing, and joining them in row order gives
    // the same vertex order on any number of threads.
    std::vector<std::vector<Vec3>> rows(lattice.ny);
    parallel_for(lattice.ny, [&](size_t row) {
        for (size_t column = 0; column < lattice.nx; ++column) {
            if (!marks[lattice.index(column, row)]) continue;
            const auto [x, y] = lattice.position(column, row);
            if (const auto height = ground_height(axis, terrain, x, y)) rows[row].push_back({x, y, *height});
        }
    });
    return concatenate(std::move(rows));
}

/// The normal at a vertex, and the triangles of the cell that has it as its lowest corner.
void connect_vertex(LayerMesh& mesh, const VertexTable& table, uint32_t vertex) {
    const size_t index = table.lattice.nearest_index(mesh.positions[vertex].xy());
    const size_t column = index % table.lattice.nx;
    const size_t row = index / table.lattice.nx;
    const uint32_t right = table.at(column + 1, row);
    const uint32_t above = table.at(column, row + 1);
    const uint32_t opposite = table.at(column + 1, row + 1);

    // A missing neighbour counts as level with the vertex, so the rim of the mesh needs no case of
    // its own.
    const auto height = [&](uint32_t other) { return mesh.positions[other == no_vertex ? vertex : other].z; };
    const Vec2 rise{height(right) - height(table.at(column - 1, row)),
                    height(above) - height(table.at(column, row - 1))};
    // The neighbours are two metres apart, hence the half: 10.2 on the right and 10.0 on the left
    // give a slope of 0.1. Normals are appended, so vertices must come here in ascending order,
    // each once.
    mesh.normals.push_back(normal_of_gradient(rise * 0.5));

    // A cell with a missing corner stays open. The others are split along the diagonal from
    // `vertex` to `opposite`, both triangles counter-clockwise seen from above.
    if (right == no_vertex || above == no_vertex || opposite == no_vertex) return;
    mesh.triangles.push_back({vertex, right, opposite});
    mesh.triangles.push_back({vertex, opposite, above});
}

/// Where carriageways overlap, the class is that of the road with precedence.
SurfaceClass class_at(const Axis& axis, std::span<const SurfaceClass> classes, Vec3 point) {
    const AxisHits hits = axis.nearest(point.x, point.y, axis.max_width / 2 + 0.5);
    const AxisHit* road = nullptr;
    for (const AxisHit& hit : hits) {
        if (hit.beyond > 0 || hit.past_edge() > 0) continue;
        // The lowest level wins, and distance decides only between equal levels.
        if (!road || std::tie(hit.level, hit.distance) < std::tie(road->level, road->distance)) road = &hit;
    }
    if (!road) return SurfaceClass::OffRoad;
    // The class comes from the nearer end of the segment; a point without an entry in `classes`
    // counts as unpaved.
    const size_t nearest_point = road->t <= 0.5 ? road->segment : road->segment + 1;
    return nearest_point < classes.size() ? classes[nearest_point] : SurfaceClass::Unpaved;
}

/// A grid that holds only its vertex positions and their height range.
GroundGrid vertices_of(const Lattice& lattice, const Axis& axis, const std::optional<FloatGrid>& terrain) {
    GroundGrid grid;
    grid.mesh.positions = earthwork_points(lattice, axis, terrain);
    for (const Vec3& position : grid.mesh.positions) {
        grid.z_min = min_of(grid.z_min, position.z);
        grid.z_max = max_of(grid.z_max, position.z);
    }
    return grid;
}

GroundGrid mesh_lattice(const Lattice& lattice, const Axis& axis, std::span<const SurfaceClass> classes,
                        const std::optional<FloatGrid>& terrain) {
    VertexTable table{lattice, std::vector<uint32_t>(lattice.vertex_count(), no_vertex)};
    GroundGrid grid = vertices_of(lattice, axis, terrain);
    LayerMesh& mesh = grid.mesh;
    mesh.uv0.reserve(mesh.positions.size());
    mesh.normals.reserve(mesh.positions.size());
    // A vertex is the lowest corner of at most one cell, which has two triangles.
    mesh.triangles.reserve(2 * mesh.positions.size());
    for (uint32_t vertex = 0; vertex < mesh.positions.size(); ++vertex) {
        const Vec3 position = mesh.positions[vertex];
        table.vertices[lattice.nearest_index(position.xy())] = vertex;
        mesh.uv0.push_back(ground_uv(position));
    }
    // Needs the whole table: the neighbours to the right and above have higher numbers than the
    // vertex itself.
    for (uint32_t vertex = 0; vertex < mesh.positions.size(); ++vertex) connect_vertex(mesh, table, vertex);

    // Sized beforehand, so that each batch writes only its own elements.
    grid.classes.resize(mesh.triangles.size());
    parallel_batches(mesh.triangles.size(), triangles_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            grid.classes[i] = class_at(axis, classes, centroid_of(mesh.positions, mesh.triangles[i]));
        }
    });
    return grid;
}

}  // namespace

Result<GroundGrid> build_ground_grid(const Axis& axis, std::span<const SurfaceClass> classes,
                                     const std::optional<FloatGrid>& terrain) {
    const Lattice lattice = lattice_around(axis);
    MARL_TRY(check_lattice_size(lattice));
    // A lattice that passes the check may still be too big for memory: at the largest side it has
    // about 2.9 billion vertices, and the table alone takes four bytes for each.
    try {
        return mesh_lattice(lattice, axis, classes, terrain);
    } catch (const std::bad_alloc&) {
        return lattice_too_large(lattice);
    }
}

Result<GroundGrid> build_ground_vertices(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    const Lattice lattice = lattice_around(axis);
    MARL_TRY(check_lattice_size(lattice));
    try {
        return vertices_of(lattice, axis, terrain);
    } catch (const std::bad_alloc&) {
        return lattice_too_large(lattice);
    }
}

}  // namespace marl::stage
