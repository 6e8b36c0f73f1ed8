#pragma once

#include <vector>

#include "marl-stage/corridor/lattice.hpp"

namespace marl::stage {

/// The terrain's heights, one a vertex; NaN where it has none.
struct HeightGrid : Lattice {
    std::vector<double> heights;
};

/// Bilinear height; NaN outside the grid.
[[nodiscard]] double height_at(const HeightGrid& grid, double x, double y);

[[nodiscard]] Vec3 grid_point(const HeightGrid& grid, size_t vertex);

/// Unit normal at a vertex, from the neighbours that have a height.
[[nodiscard]] Vec3 grid_normal(const HeightGrid& grid, size_t vertex);

}  // namespace marl::stage
