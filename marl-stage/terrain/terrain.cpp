/*
 * Builds the terrain as a lattice with one vertex a metre, takes its heights from the ground
 * points and the raster, and simplifies it around a seam that joins the road's hole.
 * `draft_terrain` sizes the lattice, sets the heights, builds the seam and simplifies chunks in
 * parallel; `finish_terrain` simplifies the joined chunks and appends the seam. A draft numbers
 * the grid's vertices first and the seam's after them, so it is only meaningful with the grid that
 * was filled beside it. Allocation failures inside either half come back as an error result.
 */
#include "marl-stage/terrain/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <future>
#include <new>

#include "marl-base/concatenate.hpp"
#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/terrain/seam.hpp"
#include "marl-stage/terrain/simplify.hpp"

namespace marl::stage {
namespace {

/// Past the earthworks, the terrain goes from their coarse surface back to the raster over this distance.
constexpr double raster_blend_m = 8;
constexpr double height_error_m = 0.05;
// Cells along a chunk's side. Neighbouring chunks share the vertices on their common border, not
// cells.
constexpr size_t chunk_cells = 256;

// The raster's extent is rounded inwards to whole metres, so its part of the box stays between its
// samples. Both ends count: a box from x = 10.4 to 20 starts at 10 and has 20 - 10 + 1 = 11
// columns.
Lattice lattice_over(std::span<const Vec3> ground_points, const std::optional<FloatGrid>& raster) {
    Rect box;
    for (const Vec3& point : ground_points) box.include(point.xy());
    if (raster) {
        box.include({std::ceil(raster->x0), std::ceil(raster->y0)});
        box.include({std::floor(static_cast<double>(raster->nx - 1) * raster->step + raster->x0),
                     std::floor(static_cast<double>(raster->ny - 1) * raster->step + raster->y0)});
    }
    if (box.empty()) return {};
    const double x0 = std::floor(box.min.x);
    const double y0 = std::floor(box.min.y);
    return {x0, y0, round_to<size_t>(box.max.x - x0 + 1), round_to<size_t>(box.max.y - y0 + 1)};
}

// Up to the earthworks' extent the weight is 0 and the coarse surface wins; 8 m further out it is
// 1 and the raster's height is back. Halfway, at 4 m, the result is the mean of both.
double blend_into_earthworks(double height, const Axis& axis, const FloatGrid& raster, Vec2 at) {
    const double coarse = ground_surface_height(raster, at.x, at.y) + earthworks_lift_m;
    // The search starts from the axis while the blend counts from the road's edge, hence the half
    // width. The extra metre keeps the end of the blend within reach.
    const auto road = axis.closest(at.x, at.y, axis.max_width / 2 + earthworks_extent_m + raster_blend_m + 1);
    if (!road || !std::isfinite(coarse)) return height;
    return mix(coarse, height, smoothstep((road->past_edge() - earthworks_extent_m) / raster_blend_m));
}

// Must run after the ground points are set, as it leaves fixed vertices alone. Each row writes
// only its own vertices, so rows need no lock. The mask spares vertices far from the road the
// costly search for the closest axis point.
void fill_from_raster(HeightGrid& grid, std::span<const uint8_t> fixed, const Axis& axis, const FloatGrid& raster) {
    const std::vector<uint8_t> near_road = mark_near_axis(grid, axis, earthworks_extent_m + raster_blend_m + 1.5);
    parallel_for(grid.ny, [&](size_t row) {
        for (size_t column = 0; column < grid.nx; ++column) {
            const size_t vertex = grid.index(column, row);
            if (fixed[vertex]) continue;
            const Vec2 at = grid.position(column, row);
            const double height = raster.sample(at.x, at.y) - terrain_sink_m;
            grid.heights[vertex] = near_road[vertex] ? blend_into_earthworks(height, axis, raster, at) : height;
        }
    });
}

// Leaves out the seam's cells, which the seam covers with triangles of its own. A vertex without a
// finite height drops just the triangles that use it, so a cell may keep one half.
std::vector<Triangle> chunk_triangles(const HeightGrid& grid, const Seam& seam, size_t first_column, size_t first_row) {
    std::vector<Triangle> triangles;
    const auto has_height = [&](uint32_t vertex) { return std::isfinite(grid.heights[vertex]); };
    for (size_t row = first_row; row < std::min(first_row + chunk_cells, grid.ny - 1); ++row) {
        for (size_t column = first_column; column < std::min(first_column + chunk_cells, grid.nx - 1); ++column) {
            if (seam.has_cell(grid, column, row)) continue;
            const auto low = static_cast<uint32_t>(grid.index(column, row));
            const auto high = static_cast<uint32_t>(grid.index(column, row + 1));
            // Both halves share the diagonal from `low` to `high + 1` and turn the same way, which
            // keeps all faces on one side.
            for (const Triangle& triangle : {Triangle{low, low + 1, high + 1}, Triangle{low, high + 1, high}}) {
                if (std::ranges::all_of(triangle, has_height)) triangles.push_back(triangle);
            }
        }
    }
    return triangles;
}

/// The terrain outside the seam, simplified chunk by chunk; `finish_terrain` simplifies it across the chunks' borders.
std::vector<Triangle> chunk_simplified_triangles(const HeightGrid& grid, const Seam& seam,
                                                 const VertexSource& vertices) {
    // 600 columns have 599 cells and so 3 chunk columns; chunk 4 then starts at column 256, row
    // 256. The subtraction needs a grid that isn't empty, which `draft_terrain` sees to.
    const size_t chunk_columns = div_ceil(grid.nx - 1, chunk_cells);
    std::vector<std::vector<Triangle>> chunks(chunk_columns * div_ceil(grid.ny - 1, chunk_cells));
    parallel_for(chunks.size(), [&](size_t chunk) {
        const size_t column = chunk % chunk_columns * chunk_cells;
        const size_t row = chunk / chunk_columns * chunk_cells;
        // Each task fills its own slot, so the order of the triangles doesn't depend on the
        // threads' timing.
        chunks[chunk] = simplify_region(chunk_triangles(grid, seam, column, row), vertices, grid.position(column, row),
                                        height_error_m);
    });
    return concatenate(std::move(chunks));
}

/// The grid's vertices, then the seam's.
VertexSource draft_vertices(const HeightGrid& grid, const TerrainDraft& draft) {
    // The functions returned hold references, so `grid` and `draft` must outlive them. With 1000
    // grid vertices, number 1003 is the seam's position 3. `is_locked` reads `fixed`, which has a
    // byte for grid vertices alone; the chunks' triangles use no others.
    const size_t grid_count = grid.vertex_count();
    return {
        .position = [&grid, &seam = draft.seam, grid_count](
                        uint32_t i) { return i < grid_count ? grid_point(grid, i) : seam.positions[i - grid_count]; },
        .normal = [&grid, &seam = draft.seam, grid_count](
                      uint32_t i) { return i < grid_count ? grid_normal(grid, i) : seam.normals[i - grid_count]; },
        .is_locked = [&fixed = draft.fixed](uint32_t i) { return fixed[i] != 0; }};
}

Result<TerrainDraft> draft_on(const Lattice& lattice, const Axis& axis, const std::optional<FloatGrid>& raster,
                              std::span<const Vec3> ground_points, const RoadMeshes& road, HeightGrid& grid) {
    // The road's hole reads the lattice and the road alone, and is cut mostly on one core: beside the heights.
    auto hole = std::async(std::launch::async, [&lattice, &road] { return cut_road_hole(lattice, road); });
    // NAN marks a vertex that neither the ground points nor the raster reach; `chunk_triangles`
    // leaves a gap there.
    grid = {lattice, std::vector<double>(lattice.vertex_count(), NAN)};
    TerrainDraft draft{.fixed = std::vector<uint8_t>(lattice.vertex_count())};
    // When two points fall on the same vertex, the later one gives the height.
    for (const Vec3& point : ground_points) {
        const size_t vertex = grid.nearest_index(point.xy());
        grid.heights[vertex] = point.z;
        draft.fixed[vertex] = 1;
    }
    if (raster) fill_from_raster(grid, draft.fixed, axis, *raster);
    // An exception thrown in the other thread comes out here, so running out of memory there also
    // reaches the handler in `draft_terrain`. If this function leaves earlier, the future's
    // destructor waits for the thread, which still reads `lattice` and `road`.
    MARL_TRY(const RoadHole road_hole, hole.get());
    draft.seam = build_seam(grid, axis, bind_ground_height(axis, raster), road_hole);
    // The seam has to be in the draft by now: it decides which cells the chunks skip.
    draft.chunks = chunk_simplified_triangles(grid, draft.seam, draft_vertices(grid, draft));
    return draft;
}

LayerMesh finish_mesh(const HeightGrid& grid, const TerrainDraft& draft) {
    const VertexSource vertices = draft_vertices(grid, draft);
    std::vector<Triangle> triangles = simplify_region(draft.chunks, vertices, grid.position(0, 0), height_error_m);
    // Added after the simplification, so the stitching along the road stays exactly as built.
    triangles.insert(triangles.end(), draft.seam.triangles.begin(), draft.seam.triangles.end());

    LayerMesh mesh = assemble_mesh(triangles, vertices);
    mesh.uv0.resize(mesh.positions.size());
    std::ranges::transform(mesh.positions, mesh.uv0.begin(), ground_uv);
    return mesh;
}

}  // namespace

Result<TerrainDraft> draft_terrain(const Axis& axis, const std::optional<FloatGrid>& raster,
                                   std::span<const Vec3> ground_points, const RoadMeshes& road, HeightGrid& grid) {
    const Lattice lattice = lattice_over(ground_points, raster);
    MARL_TRY(check_lattice_size(lattice));
    // Clears what the caller's grid held, so an empty box leaves it empty. The size is checked
    // before anything is allocated; the handler below covers a lattice within the limit that still
    // doesn't fit in memory.
    grid = {};
    if (lattice.vertex_count() == 0) return TerrainDraft{};
    try {
        return draft_on(lattice, axis, raster, ground_points, road, grid);
    } catch (const std::bad_alloc&) {
        return lattice_too_large(lattice);
    }
}

Result<LayerMesh> finish_terrain(const HeightGrid& grid, const TerrainDraft& draft) {
    // The counterpart of the empty draft: there is no vertex to take a position from.
    if (grid.vertex_count() == 0) return LayerMesh{};
    try {
        return finish_mesh(grid, draft);
    } catch (const std::bad_alloc&) {
        return lattice_too_large(grid);
    }
}

Result<TerrainMesh> build_terrain(const Axis& axis, const std::optional<FloatGrid>& raster,
                                  std::span<const Vec3> ground_points, const RoadMeshes& road) {
    TerrainMesh terrain;
    MARL_TRY(const TerrainDraft draft, draft_terrain(axis, raster, ground_points, road, terrain.grid));
    MARL_TRY(terrain.mesh, finish_terrain(terrain.grid, draft));
    return terrain;
}

}  // namespace marl::stage
