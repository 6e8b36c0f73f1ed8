/*
 * Reads heights, points and normals from a lattice stored row by row, with vertices one unit
 * apart; a missing height is NaN and is tested for, never replaced by a number.
 */
#include "marl-stage/terrain/height_grid.hpp"

#include <cmath>

#include "marl-base/grid.hpp"
#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {
namespace {

// Neighbours of 1 and 4 lie two units apart and give 1.5. With one neighbour the single step to it
// is used, and with none the slope is 0.
double rise_through(double before, double here, double after) {
    if (std::isfinite(before) && std::isfinite(after)) return (after - before) / 2;
    if (std::isfinite(after)) return after - here;
    return std::isfinite(before) ? here - before : 0;
}

}  // namespace

double height_at(const HeightGrid& grid, double x, double y) {
    return bilinear(grid.heights, grid.nx, grid.ny, x - grid.x0, y - grid.y0);
}

Vec3 grid_point(const HeightGrid& grid, size_t vertex) {
    // With `nx` 10, vertex 23 is column 3 of row 2.
    const auto [x, y] = grid.position(vertex % grid.nx, vertex / grid.nx);
    return {x, y, grid.heights[vertex]};
}

Vec3 grid_normal(const HeightGrid& grid, size_t vertex) {
    // Stepping back from column or row 0 wraps around, and lands outside too.
    const auto height = [&](size_t column, size_t row) {
        // NaN stands for a neighbour outside the grid, so `rise_through` treats the border like a
        // gap in the terrain.
        return column < grid.nx && row < grid.ny ? grid.heights[grid.index(column, row)] : NAN;
    };
    const size_t column = vertex % grid.nx;
    const size_t row = vertex / grid.nx;
    const double here = grid.heights[vertex];
    return normal_of_gradient({rise_through(height(column - 1, row), here, height(column + 1, row)),
                               rise_through(height(column, row - 1), here, height(column, row + 1))});
}

}  // namespace marl::stage
