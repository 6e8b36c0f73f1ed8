#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace marl {

/// A raster in a local frame: cell (ix, iy) lies at (x0 + ix·step, y0 + iy·step) metres. The cells run row by row,
/// x fastest; a byte raster may hold several bytes a cell.
template <class Cell>
struct Grid {
    std::vector<Cell> cells;
    double x0 = 0;
    double y0 = 0;
    double step = 1;
    size_t nx = 0;
    size_t ny = 0;

    /// Bilinear value; NaN outside the raster and next to a NaN cell.
    [[nodiscard]] double sample(double x, double y) const;
};

using FloatGrid = Grid<float>;
using ByteGrid = Grid<uint8_t>;

/// Bilinear value of `nx` by `ny` cells at a fractional column and row; NaN outside, or with fewer than 2 by 2.
template <class Cell>
[[nodiscard]] double bilinear(const std::vector<Cell>& cells, size_t nx, size_t ny, double column, double row) {
    const bool inside =
        column >= 0 && row >= 0 && column <= static_cast<double>(nx) - 1 && row <= static_cast<double>(ny) - 1;
    if (!inside || nx < 2 || ny < 2) return std::numeric_limits<double>::quiet_NaN();
    const size_t ix = std::min(static_cast<size_t>(column), nx - 2);
    const size_t iy = std::min(static_cast<size_t>(row), ny - 2);
    const double fx = column - static_cast<double>(ix);
    const double fy = row - static_cast<double>(iy);
    const Cell* low = cells.data() + ix + nx * iy;
    const Cell* high = low + nx;
    return (1 - fy) * ((1 - fx) * low[0] + fx * low[1]) + fy * ((1 - fx) * high[0] + fx * high[1]);
}

template <class Cell>
double Grid<Cell>::sample(double x, double y) const {
    return bilinear(cells, nx, ny, (x - x0) / step, (y - y0) / step);
}

}  // namespace marl
