/*
 * Builds the strip of triangles that joins the ground grid to the road. `cut_road_hole` prepares
 * the stitching and the road's triangle index; `build_seam` then adjusts the grid heights, marks
 * the seam's cells, and numbers the corners of the stitching and of a fan in each marked cell that
 * was not removed. Grid vertices keep their grid index, so both meshes share them, while points in
 * between are numbered from the grid's vertex count upwards. Positions and normals are worked out
 * last, once the list of added points is complete.
 */
#include "marl-stage/terrain/seam.hpp"

#include <cmath>

#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/numbering.hpp"
#include "marl-stage/terrain/cover.hpp"

namespace marl::stage {
namespace {

constexpr double seam_width_m = 8.5;  // From the carriageway's edge.
constexpr double skirt_sink_m = 0.01;
constexpr double normal_probe_m = 0.25;
constexpr size_t vertices_per_task = 512;

// With `units_per_m` as the step, this tells grid vertices from the points added between them.
bool lies_on_multiples(StitchPoint point, int64_t step) { return point.x % step == 0 && point.y % step == 0; }

/// Gives each stitching point its vertex index.
class SeamVertices {
public:
    explicit SeamVertices(const Lattice& lattice) : lattice_(lattice) {}

    [[nodiscard]] Triangle index(const StitchTriangle& corners) {
        return {index(corners[0]), index(corners[1]), index(corners[2])};
    }

    /// Those that are not grid vertices, in index order.
    [[nodiscard]] const std::vector<StitchVertex>& added() const { return added_; }

private:
    uint32_t index(const StitchVertex& vertex) {
        // The casts need coordinates that are not negative, counted from the lattice's first
        // vertex.
        const auto x = static_cast<uint32_t>(vertex.point.x);
        const auto y = static_cast<uint32_t>(vertex.point.y);
        if (lies_on_multiples(vertex.point, units_per_m)) {
            return static_cast<uint32_t>(lattice_.index(x / units_per_m, y / units_per_m));
        }
        // Keyed by position, so triangles that meet at a point share its vertex. The number is
        // also the place in `added_`, which grows only when the key is new. The first vertex seen
        // at a point is the one kept, with its `on_road_edge` flag.
        const auto [number, is_new] = numbering_.add(pair_key(x, y));
        if (is_new) added_.push_back(vertex);
        return static_cast<uint32_t>(lattice_.vertex_count()) + number;
    }

    Lattice lattice_;
    Numbering numbering_;
    std::vector<StitchVertex> added_;
};

std::vector<uint8_t> seam_marks(const Lattice& lattice, const Axis& axis, std::span<const uint8_t> removed_cells) {
    std::vector<uint8_t> marks = mark_near_axis(lattice, axis, seam_width_m);
    for (size_t cell = 0; cell < removed_cells.size(); ++cell) {
        if (!removed_cells[cell]) continue;
        // Cells are counted row by row, one fewer a row than vertices: with nx = 5, cell 6 is
        // column 2, row 1. Marking all four corners also brings the cells around a removed one
        // into the seam.
        const size_t corner = lattice.index(cell % (lattice.nx - 1), cell / (lattice.nx - 1));
        marks[corner] = marks[corner + 1] = marks[corner + lattice.nx] = marks[corner + lattice.nx + 1] = 1;
    }
    return marks;
}

/// A side is halved only against another cell of the seam, which has a vertex there too.
void add_fan(Seam& seam, SeamVertices& vertices, const Lattice& lattice, size_t column, size_t row) {
    const StitchPoint cell{static_cast<int64_t>(column), static_cast<int64_t>(row)};
    const StitchVertex centre{cell * units_per_m + StitchPoint{quarter_side, quarter_side}};
    for (const StitchPoint outwards : {StitchPoint{0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
        const StitchVertex middle{centre.point + outwards * quarter_side};
        // With the outside on the right, the walk from `from` to `to` makes the triangles
        // counter-clockwise. For the side facing (0, -1), it goes from the lower left corner to
        // the lower right.
        const StitchVertex from{middle.point - left_of(outwards) * quarter_side};
        const StitchVertex to{middle.point + left_of(outwards) * quarter_side};
        // At column 0, a step of -1 becomes the largest `size_t`, so the upper bound below rejects
        // it too.
        const auto next_column = static_cast<size_t>(cell.x + outwards.x);
        const auto next_row = static_cast<size_t>(cell.y + outwards.y);
        if (next_column < lattice.nx - 1 && next_row < lattice.ny - 1 &&
            seam.has_cell(lattice, next_column, next_row)) {
            seam.triangles.push_back(vertices.index({centre, from, middle}));
            seam.triangles.push_back(vertices.index({centre, middle, to}));
        } else {
            // A plain grid cell or the lattice's border has no vertex at the middle; one added
            // here could open a crack.
            seam.triangles.push_back(vertices.index({centre, from, to}));
        }
    }
}

// Passes the grid vertices that the stitching uses through `cover_height`. The points between them
// get their heights later, in `seam_height`.
void cover_grid_vertices(HeightGrid& grid, std::span<const StitchTriangle> stitching, const RoadTriangleIndex& road) {
    std::vector<bool> done(grid.vertex_count());
    for (const StitchTriangle& triangle : stitching) {
        for (const StitchVertex& vertex : triangle) {
            if (!lies_on_multiples(vertex.point, units_per_m)) continue;
            const Vec2 position = stitch_position(grid, vertex.point);
            const size_t index = grid.nearest_index(position);
            // A vertex is a corner of several triangles, and its new height replaces the old one.
            // Only the first visit counts, so that `cover_height` is not applied to its own
            // result.
            if (!done[index])
                grid.heights[index] = cover_height(road, position, grid.heights[index], vertex.on_road_edge);
            done[index] = true;
        }
    }
}

double seam_height(const StitchVertex& vertex, Vec2 at, const GroundFunction& ground, const RoadTriangleIndex& road) {
    const std::optional<double> height = ground(at.x, at.y);
    if (!height) return NAN;
    // The fans' vertices all lie on multiples of `quarter_side`, so the sink only touches points
    // of the stitching away from the road's edge.
    const bool on_skirt = !vertex.on_road_edge && !lies_on_multiples(vertex.point, quarter_side);
    return cover_height(road, at, *height - (on_skirt ? skirt_sink_m : 0), vertex.on_road_edge);
}

// Takes the slope from heights 0.25 m to either side: 10.1 in the east and 10.0 in the west give
// 0.1 / 0.5 = 0.2. If one of the four is missing, the nearest grid vertex lends its normal.
Vec3 seam_normal(Vec2 at, const GroundFunction& ground, const HeightGrid& grid) {
    const auto east = ground(at.x + normal_probe_m, at.y);
    const auto west = ground(at.x - normal_probe_m, at.y);
    const auto north = ground(at.x, at.y + normal_probe_m);
    const auto south = ground(at.x, at.y - normal_probe_m);
    if (!east || !west || !north || !south) return grid_normal(grid, grid.nearest_index(at));
    return normal_of_gradient(Vec2{*east - *west, *north - *south} / (2 * normal_probe_m));
}

}  // namespace

Result<RoadHole> cut_road_hole(const Lattice& lattice, const RoadMeshes& road) {
    MARL_TRY(StitchResult stitching, stitch_hole(lattice, road));
    return RoadHole{std::move(stitching), RoadTriangleIndex(lattice, road)};
}

Seam build_seam(HeightGrid& grid, const Axis& axis, const GroundFunction& ground, const RoadHole& road_hole) {
    const StitchResult& hole = road_hole.stitching;
    const RoadTriangleIndex& road_index = road_hole.road;
    cover_grid_vertices(grid, hole.triangles, road_index);

    Seam seam{seam_marks(grid, axis, hole.removed_cells)};
    SeamVertices vertices(grid);
    // Numbered before the fans, so that where both have a point, the stitching's `on_road_edge`
    // flag is the one that `seam_height` reads.
    for (const StitchTriangle& triangle : hole.triangles) seam.triangles.push_back(vertices.index(triangle));
    for (size_t row = 0; row + 1 < grid.ny; ++row) {
        for (size_t column = 0; column + 1 < grid.nx; ++column) {
            // Removed cells are marked too, but the stitching already fills what the road leaves
            // of them.
            if (seam.has_cell(grid, column, row) && !hole.removed_cells[row * (grid.nx - 1) + column]) {
                add_fan(seam, vertices, grid, column, row);
            }
        }
    }

    const std::vector<StitchVertex>& added = vertices.added();
    seam.positions.resize(added.size());
    seam.normals.resize(added.size());
    // Each batch writes only its own entries, so no lock is needed, but `ground` and the road
    // index are read from several threads at once.
    parallel_batches(added.size(), vertices_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const Vec2 at = stitch_position(grid, added[i].point);
            seam.positions[i] = {at.x, at.y, seam_height(added[i], at, ground, road_index)};
            seam.normals[i] = seam_normal(at, ground, grid);
        }
    });
    return seam;
}

}  // namespace marl::stage
