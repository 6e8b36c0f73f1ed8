/*
 * Builds the rings of distant land that surround the stage's terrain. For each ring a hole is left
 * in a coarse raster around the terrain, the cells outside it become triangles, and the gap
 * between the hole and the terrain's border is zipped shut. The mesh is then simplified and cut
 * into named tiles. RingNodes numbers the nodes of both grids in one sequence, so that triangles
 * can join them directly.
 */
#include "marl-stage/terrain/far_land.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/terrain/simplify.hpp"

namespace marl::stage {
namespace {

constexpr double earth_diameter_m = 12'742'000;

// The pointers to members let one loop read the rasters of either ring from the route.
struct RingSpec {
    std::string_view name;
    std::optional<FloatGrid> Route::*terrain;
    std::optional<ByteGrid> Route::*ortho;
    float height_error_m;
    double tile_size_cm;
};

// The order matters: build_far_land stops at the first ring it cannot make, so Horizon never comes
// without Far. Their tiles are 1,600 m and 6,400 m wide.
constexpr std::array<RingSpec, 2> ring_specs = {{
    {"Far", &Route::far_terrain, &Route::far_ortho, 0.5f, 160'000},
    {"Horizon", &Route::horizon_terrain, &Route::horizon_ortho, 2.0f, 640'000},
}};

/// A rectangle of grid nodes, bounds included.
struct NodeBox {
    size_t first_column = 0;
    size_t first_row = 0;
    size_t last_column = 0;
    size_t last_row = 0;

    [[nodiscard]] bool has_cell(size_t column, size_t row) const {
        // A cell goes by its lowest node, so the last column and row start none: nodes 2 to 5
        // bound cells 2, 3 and 4.
        return column >= first_column && column < last_column && row >= first_row && row < last_row;
    }
};

/// The nodes of a ring's raster, followed in index order by the vertices of the stage's terrain.
struct RingNodes {
    const FloatGrid& raster;
    const HeightGrid& terrain;

    [[nodiscard]] Vec2 place(size_t column, size_t row) const {
        return Vec2{raster.x0, raster.y0} + Vec2{static_cast<double>(column), static_cast<double>(row)} * raster.step;
    }

    /// NaN outside the raster, also when stepping back from column or row 0.
    [[nodiscard]] double height(size_t column, size_t row) const {
        // Column 0 less 1 wraps round to the largest size_t, which this test catches too.
        if (column >= raster.nx || row >= raster.ny) return NAN;
        return far_land_height(raster.cells[row * raster.nx + column], place(column, row), terrain.centre());
    }

    [[nodiscard]] Vec3 position(uint32_t node) const {
        // With 100 raster nodes, node 103 is vertex 3 of the terrain. Its height is taken as it
        // is, without the sink and curvature that raster nodes get.
        if (node >= raster.cells.size()) return grid_point(terrain, node - raster.cells.size());
        const auto [x, y] = place(node % raster.nx, node / raster.nx);
        return {x, y, height(node % raster.nx, node / raster.nx)};
    }

    [[nodiscard]] Vec3 normal(uint32_t node) const {
        if (node >= raster.cells.size()) return grid_normal(terrain, node - raster.cells.size());
        const size_t column = node % raster.nx;
        const size_t row = node / raster.nx;
        // The rise is taken across two steps. At the raster's border or beside a missing height it
        // is NaN, and the slope counts as flat.
        const auto slope = [&](double rise) { return std::isfinite(rise) ? rise / (2 * raster.step) : 0; };
        return normal_of_gradient({slope(height(column + 1, row) - height(column - 1, row)),
                                   slope(height(column, row + 1) - height(column, row - 1))});
    }

    [[nodiscard]] bool have_heights(std::initializer_list<uint32_t> nodes) const {
        return std::ranges::all_of(nodes, [&](uint32_t node) { return std::isfinite(position(node).z); });
    }
};

/// The nodes that enclose the terrain with half a cell to spare, if a ring of cells is left around them.
std::optional<NodeBox> hole_around(const HeightGrid& terrain, const FloatGrid& raster) {
    // Written this way round to turn away a NaN step as well as zero or a negative one, before the
    // divisions below.
    if (!(raster.step > 0)) return std::nullopt;
    const Vec2 corner{raster.x0, raster.y0};
    const Vec2 spare{raster.step / 2, raster.step / 2};
    // For a step of 10, a raster from 0 and a terrain from 33 to 78, low is 2.8 and high 8.3, so
    // the hole runs from node 2 to node 9.
    const Vec2 low = (terrain.position(0, 0) - spare - corner) / raster.step;
    const Vec2 high = (terrain.position(terrain.nx - 1, terrain.ny - 1) + spare - corner) / raster.step;
    const NodeBox hole{floor_to<size_t>(low.x), floor_to<size_t>(low.y), ceil_to<size_t>(high.x),
                       ceil_to<size_t>(high.y)};
    // At least one column or row of cells must remain beyond each side of the hole.
    const bool enclosed = hole.first_column >= 1 && hole.first_row >= 1 && hole.last_column < raster.nx - 1 &&
                          hole.last_row < raster.ny - 1;
    return enclosed ? std::optional(hole) : std::nullopt;
}

std::vector<Triangle> ring_cells(const RingNodes& nodes, const NodeBox& hole, Vec2 keep_out) {
    const FloatGrid& raster = nodes.raster;
    std::vector<Triangle> triangles;
    for (size_t row = 0; row + 1 < raster.ny; ++row) {
        for (size_t column = 0; column + 1 < raster.nx; ++column) {
            const Vec2 away = nodes.place(column, row) + Vec2{raster.step / 2, raster.step / 2} - keep_out;
            // The keep-out is tested at the cell's centre, so the cells left at its border may
            // reach a little inside the circle.
            if (hole.has_cell(column, row) || dot(away, away) <= square(host_keep_out_radius_m)) continue;
            const auto low = static_cast<uint32_t>(row * raster.nx + column);
            const auto high = static_cast<uint32_t>(low + raster.nx);
            // One missing corner height drops both triangles of the cell.
            if (!nodes.have_heights({low, low + 1, high + 1, high})) continue;
            // Both triangles run counter-clockwise and share the diagonal from low to high + 1.
            triangles.push_back({low, low + 1, high + 1});
            triangles.push_back({low, high + 1, high});
        }
    }
    return triangles;
}

/// The bottom, right, top and left sides of a box, counter-clockwise, in a grid of `columns` that starts at `base`.
std::array<std::vector<uint32_t>, 4> sides_of(const NodeBox& box, size_t columns, size_t base) {
    const auto node = [&](size_t column, size_t row) { return static_cast<uint32_t>(base + row * columns + column); };
    std::array<std::vector<uint32_t>, 4> sides;
    // Both bounds are included, so each corner ends one side and begins the next. The four zipped
    // strips therefore meet at the corners without a gap.
    for (size_t i = 0; i <= box.last_column - box.first_column; ++i) {
        sides[0].push_back(node(box.first_column + i, box.first_row));
        sides[2].push_back(node(box.last_column - i, box.last_row));
    }
    for (size_t i = 0; i <= box.last_row - box.first_row; ++i) {
        sides[1].push_back(node(box.last_column, box.first_row + i));
        sides[3].push_back(node(box.first_column, box.last_row - i));
    }
    return sides;
}

/// Joins two rows of nodes, always advancing along the one that is behind.
void zip(std::vector<Triangle>& triangles, const RingNodes& nodes, std::span<const uint32_t> inner,
         std::span<const uint32_t> outer) {
    // Both rows need at least one node, or the subtraction wraps. The check on nx and ny in
    // build_far_land sees to the terrain's side.
    const size_t inner_steps = inner.size() - 1;
    const size_t outer_steps = outer.size() - 1;
    for (size_t in = 0, out = 0; in < inner_steps || out < outer_steps;) {
        // Compares the progress (in + 1) / inner_steps with (out + 1) / outer_steps, multiplied
        // out to stay in whole numbers. With 4 inner and 2 outer steps the advances go inner,
        // outer, inner, inner, outer, inner. Once the inner row is used up the test holds while
        // outer steps remain, so inner[in + 1] is not read past its end.
        const bool along_outer = out < outer_steps && (in + 1) * outer_steps >= (out + 1) * inner_steps;
        // Either choice gives a counter-clockwise triangle, like the cells, because both rows run
        // counter-clockwise with the outer one outside.
        const Triangle triangle{outer[out], along_outer ? outer[out + 1] : inner[in + 1], inner[in]};
        if (nodes.have_heights({triangle[0], triangle[1], triangle[2]})) triangles.push_back(triangle);
        ++(along_outer ? out : in);
    }
}

/// Empty when the raster does not enclose the terrain.
LayerMesh ring_mesh(const RingNodes& nodes, Vec2 keep_out, float height_error_m) {
    const std::optional<NodeBox> hole = hole_around(nodes.terrain, nodes.raster);
    if (!hole) return {};
    std::vector<Triangle> triangles = ring_cells(nodes, *hole, keep_out);

    const HeightGrid& terrain = nodes.terrain;
    // The terrain's nodes come after the raster's, hence the raster's size as base. Sides of the
    // same index face each other.
    const auto inner = sides_of({0, 0, terrain.nx - 1, terrain.ny - 1}, terrain.nx, nodes.raster.cells.size());
    const auto outer = sides_of(*hole, nodes.raster.nx, 0);
    for (size_t side = 0; side < inner.size(); ++side) zip(triangles, nodes, inner[side], outer[side]);

    const VertexSource vertices{.position = [&](uint32_t node) { return nodes.position(node); },
                                .normal = [&](uint32_t node) { return nodes.normal(node); }};
    // Cells and strips are simplified together, as one region, so the error limit applies across
    // the join with the hole too.
    return assemble_mesh(simplify_region(triangles, vertices, nodes.place(0, 0), height_error_m), vertices);
}

}  // namespace

double far_land_height(double raster_height, Vec2 point, Vec2 centre) {
    // The square of the distance over the Earth's diameter approximates the drop below a level
    // plane: about 7.8 m at 10 km. The sink is the same everywhere.
    return raster_height - terrain_sink_m - dot(point - centre, point - centre) / earth_diameter_m;
}

std::vector<FarRing> build_far_land(const Route& route, const HeightGrid& terrain, const GamePlacement& placement,
                                    std::string_view stage_id) {
    std::vector<FarRing> rings;
    // Rings depend on the main photo, as write_ground_assets refuses a ring without it. A terrain
    // under two nodes wide or high has no cells to border on.
    if (!route.ortho || terrain.nx < 2 || terrain.ny < 2) return rings;
    const Vec2 keep_out = placement.to_stage_point(host_keep_out_point);

    for (const RingSpec& spec : ring_specs) {
        const auto& raster = route.*spec.terrain;
        const auto& ortho = route.*spec.ortho;
        // Breaking off, not skipping, keeps the rings joined from the inside outwards.
        if (!raster || !ortho) break;
        const LayerMesh mesh = ring_mesh({*raster, terrain}, keep_out, spec.height_error_m);
        if (mesh.triangles.empty()) break;

        const TileLayer layer{mesh, mesh.triangles, MaterialSlot::Terrain, terrain_colour};
        TileSet cut = cut_tiles({&layer, 1}, placement, spec.tile_size_cm);
        // The ring points into the route's rasters, so the route must outlive it and keep them in
        // place.
        FarRing ring{std::move(cut.tiles), {}, spec.name, &*raster, &*ortho, cut.bounds};
        for (size_t number = 0; number < ring.tiles.size(); ++number) {
            // The names must stay in step with the tiles, which are paired with them by index.
            // Tile 7 of Far ends in Far07_0.
            ring.names.push_back(format("{0}/{1}/Tiles/SM_{1}{2}{3:02}_0", stage_root, stage_id, spec.name, number));
        }
        rings.push_back(std::move(ring));
    }
    return rings;
}

}  // namespace marl::stage
