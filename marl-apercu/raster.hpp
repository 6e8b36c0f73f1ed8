// The rasters of a route folder, read a few rows at a time: one may hold a gigabyte.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "marl-apercu/error.hpp"
#include "marl-base/platform/filesystem.hpp"
#include "marl-retouche/raster_view.hpp"

namespace marl::apercu {

/// A raster left in its file, row after row from the south.
struct PreviewRaster : retouche::NodeGrid {
    Path path;
    size_t cell_size = sizeof(float);  ///< In bytes.
    /// The file as it was opened when its size was checked, which every reader of the raster reads: opened again, the
    /// path could lead to the raster of another route. Where none, the path is opened.
    std::shared_ptr<const File> file{};
};

/// The indices from `first` up to, but without, `end`.
struct CellRange {
    size_t first = 0;
    size_t end = 0;

    [[nodiscard]] size_t size() const { return end - first; }
};

/// `columns` by `rows` squares of `side` cells, from the cell at `first_column` and `first_row`.
struct Blocks {
    size_t first_column = 0;
    size_t first_row = 0;
    size_t columns = 0;
    size_t rows = 0;
    size_t side = 1;
};

/// The smallest squares, of `min_side` cells at least, of which no more than `max_count` fit in a window.
[[nodiscard]] Blocks fit_blocks(CellRange columns, CellRange rows, size_t min_side, size_t max_count);

/// Refuses a folder, a link and a device.
[[nodiscard]] TextResult<File> open_regular_file(const Path& path);

class RasterReader {
public:
    [[nodiscard]] static TextResult<RasterReader> open(const PreviewRaster& raster);

    /// Appends the cells of a window to `values`, row by row. The raster must hold cells of that type.
    [[nodiscard]] TextResult<> read_rows(CellRange rows, CellRange columns, std::vector<float>& values) const;
    [[nodiscard]] TextResult<> read_rows(CellRange rows, CellRange columns, std::vector<uint8_t>& values) const;

private:
    RasterReader(PreviewRaster raster, std::shared_ptr<const File> file)
        : raster_(std::move(raster)), file_(std::move(file)) {}

    template <class Cell>
    TextResult<> read_window(CellRange rows, CellRange columns, std::vector<Cell>& values) const;

    PreviewRaster raster_;
    std::shared_ptr<const File> file_;
};

/// The mean of the finite cells of each block, NaN for a block that has none, as a grid of the blocks' middles.
[[nodiscard]] TextResult<FloatGrid> read_block_means(const PreviewRaster& raster, const Blocks& blocks);

}  // namespace marl::apercu
