/*
 * Reads windows of a raster straight from its file and averages them into a coarser grid. A caller
 * chooses squares with fit_blocks and hands them to read_block_means, which checks them against
 * the raster, opens a RasterReader and goes through one row of cells at a time. The reader shares
 * the raster's open file where there is one. Failures come back as a TextResult with a message
 * that names the path.
 */
#include "marl-apercu/raster.hpp"

#include <cmath>
#include <limits>

#include "marl-base/own_errors.hpp"

namespace marl::apercu {
namespace {

// Divides instead of multiplying, since `count * side` could wrap around, and checks `first`
// before subtracting it. Three blocks of 5 from cell 2 fit in 17 cells, as (17 - 2) / 3 is 5, but
// not in 16, where it is 4.
bool fits_along(size_t first, size_t count, size_t side, size_t size) {
    return first <= size && (count == 0 || side <= (size - first) / count);
}

struct Mean {
    double sum = 0;
    size_t count = 0;

    void add(float value) {
        // One NaN or infinity would spoil the whole sum, so such a cell is left out of the count
        // as well.
        if (!std::isfinite(value)) return;
        sum += value;
        ++count;
    }
    [[nodiscard]] float value() const {
        if (count == 0) return std::numeric_limits<float>::quiet_NaN();
        return static_cast<float>(sum / static_cast<double>(count));
    }
};

// A middle lies (side - 1) / 2 steps past the block's first cell: 2 steps for a side of 5, 2.5 for
// a side of 6. `cells` stays empty for the caller to fill.
FloatGrid grid_of_middles(const PreviewRaster& raster, const Blocks& blocks) {
    const auto side = static_cast<double>(blocks.side);
    const auto middle = [&](size_t first) { return (static_cast<double>(first) + (side - 1) / 2) * raster.step; };
    return {.x0 = raster.x0 + middle(blocks.first_column),
            .y0 = raster.y0 + middle(blocks.first_row),
            .step = side * raster.step,
            .nx = blocks.columns,
            .ny = blocks.rows};
}

}  // namespace

// `min_side` must not be 0, as it divides. Cells left over at the far ends belong to no block, and
// a window narrower than the side gives 0 columns or rows, which the caller has to handle.
Blocks fit_blocks(CellRange columns, CellRange rows, size_t min_side, size_t max_count) {
    size_t side = min_side;
    while ((columns.size() / side) * (rows.size() / side) > max_count) ++side;
    return {columns.first, rows.first, columns.size() / side, rows.size() / side, side};
}

TextResult<File> open_regular_file(const Path& path) {
    MARL_TRY(const FileInfo info, reading(path, link_info(path)));
    if (info.kind != FileKind::File) return refuse("{} n'est {}", path_text(path), marl::not_a_plain_file_words);
    return reading(path, File::open_plain(path));
}

TextResult<RasterReader> RasterReader::open(const PreviewRaster& raster) {
    if (raster.file) return RasterReader(raster, raster.file);
    MARL_TRY(File file, open_regular_file(raster.path));
    return RasterReader(raster, std::make_shared<const File>(std::move(file)));
}

template <class Cell>
TextResult<> RasterReader::read_window(CellRange rows, CellRange columns, std::vector<Cell>& values) const {
    if (raster_.cell_size != sizeof(Cell)) {
        return refuse("{} : ce n'est pas une grille {}", path_text(raster_.path),
                      sizeof(Cell) == 1 ? "d'octets" : "de f32");
    }
    // Refusing reversed ranges here keeps `size()` from wrapping around below.
    if (rows.first > rows.end || rows.end > raster_.ny || columns.first > columns.end || columns.end > raster_.nx) {
        return refuse("{} : fenêtre hors de la grille", path_text(raster_.path));
    }
    for (size_t row = rows.first; row < rows.end; ++row) {
        // `values` may already hold earlier rows. When the read fails, the row just added stays in
        // it, so its contents are of no use after an error.
        const size_t start = values.size();
        values.resize(start + columns.size());
        // The pointer is taken after the resize, which may move the cells. Bytes go in as they lie
        // in the file, with no change of byte order.
        const std::span into(reinterpret_cast<uint8_t*>(values.data() + start), columns.size() * sizeof(Cell));
        // Cell 5 of row 2 in a raster 27 wide is number 59, at byte 236 for floats.
        MARL_TRY(
            reading(raster_.path, file_->read_exactly_at((columns.first + row * raster_.nx) * sizeof(Cell), into)));
    }
    return {};
}

TextResult<> RasterReader::read_rows(CellRange rows, CellRange columns, std::vector<float>& values) const {
    return read_window(rows, columns, values);
}

TextResult<> RasterReader::read_rows(CellRange rows, CellRange columns, std::vector<uint8_t>& values) const {
    return read_window(rows, columns, values);
}

TextResult<FloatGrid> read_block_means(const PreviewRaster& raster, const Blocks& blocks) {
    if (!fits_along(blocks.first_column, blocks.columns, blocks.side, raster.nx) ||
        !fits_along(blocks.first_row, blocks.rows, blocks.side, raster.ny)) {
        return refuse("{} : blocs hors de la grille", path_text(raster.path));
    }
    MARL_TRY(const RasterReader reader, RasterReader::open(raster));
    const CellRange columns{blocks.first_column, blocks.first_column + blocks.columns * blocks.side};

    FloatGrid grid = grid_of_middles(raster, blocks);
    std::vector<float> cells;
    for (size_t block_row = 0; block_row < blocks.rows; ++block_row) {
        std::vector<Mean> means(blocks.columns);
        const size_t first_row = blocks.first_row + block_row * blocks.side;
        for (size_t row = first_row; row < first_row + blocks.side; ++row) {
            // read_rows appends, and the indices below count from the start of this row.
            cells.clear();
            MARL_TRY(reader.read_rows({row, row + 1}, columns, cells));
            for (size_t block = 0; block < blocks.columns; ++block) {
                for (size_t k = 0; k < blocks.side; ++k) means[block].add(cells[block * blocks.side + k]);
            }
        }
        for (const Mean& mean : means) grid.cells.push_back(mean.value());
    }
    return grid;
}

}  // namespace marl::apercu
