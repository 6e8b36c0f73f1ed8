/*
 * Builds the map's background for a window: the bounds of the roads, widened by a margin and
 * clipped to the relief. Heights and forest are both averaged into blocks over that window, then
 * go through the same steps of cutting, tracing and simplifying into path text. The heights are
 * cut at many levels, chosen from their range, and the forest at a single share. Both sets of
 * paths use one MapFrame, which is returned with the map so that other drawings can be placed on
 * it.
 */
#include "marl-apercu/map_layer.hpp"

#include <algorithm>

#include "marl-apercu/isolines.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/rounding.hpp"

namespace marl::apercu {
namespace {

constexpr double margin_m = 900;
constexpr size_t max_grid_cells = 1 << 20;

constexpr double min_contour_block_m = 20;
constexpr double max_levels = 60;
constexpr PathStyle contour_style{.tolerance_m = 5, .min_points = 3, .closed = false};

constexpr size_t min_forest_block_cells = 4;
constexpr uint8_t last_forest_class = 8;
constexpr double forested_share = 0.5;
// A traced outline repeats its first point at the end, so a triangle has four points, the least
// that encloses an area.
constexpr PathStyle forest_style{.tolerance_m = 7.5, .min_points = 4, .closed = true};

struct ContourInterval {
    double step_m = 0;
    double index_m = 0;  ///< Between the contours that are drawn bolder.
};

/// The levels (`first` + i) · `interval.step_m`, for i below `count`.
struct Levels {
    ContourInterval interval;
    double first = 0;
    size_t count = 0;
};

/// The finest interval, from 20 m up, that cuts the grid's heights into few enough levels.
Levels choose_levels(const FloatGrid& heights) {
    constexpr ContourInterval decade[] = {{1, 5}, {2, 10}, {2.5, 10}, {5, 25}};
    double low = infinity;
    double high = -infinity;
    for (const float height : heights.cells) {
        low = min_of(low, height);
        high = max_of(high, height);
    }
    double scale = 10;
    // Starting at entry 1 leaves out 10 m; the steps tried are 20, 25, 50, 100, 200, 250, 500 and
    // so on. Heights from 103 to 1450 hold 67 multiples of 20, which is too many, but 54 multiples
    // of 25, so the interval is 25 with bolder lines every 100.
    for (size_t entry = 1;; entry = (entry + 1) % std::size(decade)) {
        if (entry == 0) scale *= 10;
        const ContourInterval interval{decade[entry].step_m * scale, decade[entry].index_m * scale};
        const double first = std::ceil(low / interval.step_m);
        // This is 0 when no multiple lies within the range: for 101 to 119 at 20 m, the first is 6
        // and the last is 5.
        const double count = std::floor(high / interval.step_m) - first + 1;
        if (count <= max_levels) return {interval, first, to_int<size_t>(count)};
    }
}

Json contours(const FloatGrid& heights, const Levels& levels, const MapFrame& frame) {
    const auto level = [&](size_t i) { return (levels.first + static_cast<double>(i)) * levels.interval.step_m; };
    std::vector<std::string> paths(levels.count);
    // Each task writes only its own slot of a vector that already has its full size, so no lock is
    // needed, and the list below is in order of height whichever task ends first.
    parallel_for(levels.count, [&](size_t i) {
        paths[i] = lines_to_path(trace_isolines(level_segments(heights, level(i))), frame, contour_style);
    });
    Json list = Json::array();
    for (size_t i = 0; i < levels.count; ++i) {
        // Levels without a line are left out, so an entry carries its height rather than relying
        // on its position.
        if (!paths[i].empty()) list.push(Json::array({to_int<int64_t>(level(i)), paths[i]}));
    }
    return list;
}

/// The column and the row of `point`, each within 0 to the raster's count.
Vector2<size_t> cell_at(const PreviewRaster& raster, Vec2 point) {
    return {std::min(floor_to<size_t>((point.x - raster.x0) / raster.step), raster.nx),
            std::min(floor_to<size_t>((point.y - raster.y0) / raster.step), raster.ny)};
}

TextResult<FloatGrid> read_contour_grid(const PreviewRaster& relief, const Rect& window) {
    const auto low = cell_at(relief, window.min);
    const auto high = cell_at(relief, window.max);
    // `last` is a cell that belongs to the range, hence the + 1 for the exclusive end. A window
    // edge on the raster's far border gives an index equal to `count`; for 100 cells, 100 to 100
    // becomes the range 99 to 100, which still holds one cell.
    const auto both_ends = [](size_t first, size_t last, size_t count) {
        return CellRange{std::min(first, count - 1), std::min(last + 1, count)};
    };
    // The smallest block side is rounded up to whole cells: with a relief step of 8 m it is 3
    // cells, or 24 m.
    return read_block_means(relief, fit_blocks(both_ends(low.x, high.x, relief.nx), both_ends(low.y, high.y, relief.ny),
                                               ceil_to<size_t>(min_contour_block_m / relief.step), max_grid_cells));
}

/// The forested share of each block, inside a border of zeros that closes every outline.
TextResult<Grid<double>> read_forest_shares(const PreviewRaster& forest, const Rect& window) {
    const auto low = cell_at(forest, window.min);
    const auto high = cell_at(forest, window.max);
    const Blocks blocks = fit_blocks({low.x, high.x}, {low.y, high.y}, min_forest_block_cells, max_grid_cells);
    const auto side = static_cast<double>(blocks.side);
    // A share stands at the centre of its block, and the border lies one block further out, so the
    // grid starts half a block before the window. With a side of 4 and a window from cell 10, the
    // border is at 8 and the first block at 12, the middle of cells 10 to 14.
    Grid<double> shares{.x0 = forest.x0 + (static_cast<double>(low.x) - side / 2) * forest.step,
                        .y0 = forest.y0 + (static_cast<double>(low.y) - side / 2) * forest.step,
                        .step = side * forest.step,
                        .nx = blocks.columns + 2,
                        .ny = blocks.rows + 2};
    shares.cells.resize(shares.nx * shares.ny);

    MARL_TRY(const RasterReader reader, RasterReader::open(forest));
    std::vector<uint8_t> classes;
    for (size_t row = 0; row < blocks.rows * blocks.side; ++row) {
        classes.clear();
        MARL_TRY(
            reader.read_rows({low.y + row, low.y + row + 1}, {low.x, low.x + blocks.columns * blocks.side}, classes));
        // The + 1 on row and column steps over the border. With a side of 4, raster row 5 is in
        // block row 1 and counts in row 2 of the shares.
        double* counts = &shares.cells[(row / blocks.side + 1) * shares.nx + 1];
        for (size_t column = 0; column < classes.size(); ++column) {
            if (classes[column] >= 1 && classes[column] <= last_forest_class) ++counts[column / blocks.side];
        }
    }
    // Counts become shares; the border stays zero. With a side of 4, 8 cells of 16 give exactly
    // 0.5, which level_segments treats as below the level, so more than half must be forest.
    for (double& share : shares.cells) share /= square(side);
    return shares;
}

TextResult<std::string> forest_outlines(const std::optional<PreviewRaster>& forest, const Rect& window,
                                        const MapFrame& frame) {
    // Without a forest raster the path is empty, which is not an error.
    if (!forest) return std::string();
    MARL_TRY(const auto shares, read_forest_shares(*forest, window));
    return lines_to_path(trace_isolines(level_segments(shares, forested_share)), frame, forest_style);
}

}  // namespace

TextResult<MapLayer> map_layer(const Rect& roads, const PreviewRaster& relief,
                               const std::optional<PreviewRaster>& forest) {
    const double east = relief.x0 + static_cast<double>(relief.nx) * relief.step;
    const double north = relief.y0 + static_cast<double>(relief.ny) * relief.step;
    const Rect window{{max_of(roads.min.x - margin_m, relief.x0), max_of(roads.min.y - margin_m, relief.y0)},
                      {min_of(roads.max.x + margin_m, east), min_of(roads.max.y + margin_m, north)}};
    const Vec2 size = window.size();
    // Roads further from the relief than the margin leave a window with no area. This must be
    // ruled out before the grids are read.
    if (size.x <= 0 || size.y <= 0) return refuse("la route sort de la grille de son relief");
    // The origin is the window's west and north edges. An edge counts as inside only if clipping
    // to the relief did not set it.
    const MapFrame frame{window.min.x, window.max.y, window.min.x > relief.x0, window.max.y < north};

    MARL_TRY(const FloatGrid heights, read_contour_grid(relief, window));
    MARL_TRY(const std::string outlines, forest_outlines(forest, window, frame));
    const Levels levels = choose_levels(heights);
    return MapLayer{Json::object({
                        {"w", round_even_to_int(size.x)},
                        {"h", round_even_to_int(size.y)},
                        {"idx", to_int<int64_t>(levels.interval.index_m)},
                        {"contours", contours(heights, levels, frame)},
                        {"forest", outlines},
                    }),
                    frame};
}

}  // namespace marl::apercu
