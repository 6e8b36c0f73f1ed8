/*
 * Gives tests a temporary folder in which rasters are written as raw cells, along with the
 * descriptor that the readers take, and turns packed base64 text back into 16-bit integers.
 */
#pragma once

#include <gmock/gmock.h>

#include <functional>

#include "marl-apercu/raster.hpp"
#include "marl-base/base64.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::apercu {

using namespace marl::test;

struct RouteFolder : testing::Test {
    /// Writes the raster whose cell in each column and row is `value(column, row)`.
    template <class Cell = float>
    PreviewRaster raster(std::string_view name, retouche::NodeGrid grid,
                         const std::function<double(double column, double row)>& value) const {
        // Row after row, so column c of row r lands at index r * nx + c; the size of `Cell` goes
        // into the raster to tell floats from bytes.
        std::vector<Cell> cells;
        for (size_t row = 0; row < grid.ny; ++row) {
            for (size_t column = 0; column < grid.nx; ++column) {
                cells.push_back(static_cast<Cell>(value(static_cast<double>(column), static_cast<double>(row))));
            }
        }
        return {grid, folder.write(name, as_text(raw_bytes(cells))), sizeof(Cell)};
    }

    TempFolder folder;
};

inline std::vector<int16_t> unpack(std::string_view base64) {
    // Text that is not base64 throws here. The bytes must come in pairs, as `load` does not check
    // its range.
    const Bytes bytes = from_base64(base64).value();
    std::vector<int16_t> values;
    for (size_t at = 0; at < bytes.size(); at += 2) values.push_back(load<int16_t>(&bytes[at]));
    return values;
}

}  // namespace marl::apercu
