#pragma once

#include <cmath>
#include <optional>

#include "marl-base/grid.hpp"
#include "marl-base/vec.hpp"

namespace marl {

/// The number, row by row, of the cell nearest to `point`; none more than half a cell outside the raster.
template <class Cell>
[[nodiscard]] std::optional<size_t> nearest_cell(const Grid<Cell>& grid, Vec2 point) {
    const double column = std::round((point.x - grid.x0) / grid.step);
    const double row = std::round((point.y - grid.y0) / grid.step);
    if (!(column >= 0 && row >= 0 && column < static_cast<double>(grid.nx) && row < static_cast<double>(grid.ny))) {
        return std::nullopt;
    }
    return static_cast<size_t>(row) * grid.nx + static_cast<size_t>(column);
}

}  // namespace marl
