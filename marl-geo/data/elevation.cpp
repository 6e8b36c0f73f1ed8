/*
 * Turns map pictures of raw 32-bit floats into heights on a caller's local grid. `fetch_elevation`
 * asks for the LiDAR layer first, then for RGE ALTI, either to fill the holes or to replace the
 * whole. Both requests go through `fetch_elevation_wms`, which picks a pyramid level, frames the
 * grid in a window of that level's cells, fetches the window block by block and interpolates it.
 * NaN marks a missing height from decoding onwards, and holes are counted on the resampled grid,
 * not on the service's cells.
 */
#include "marl-geo/data/elevation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/grid.hpp"
#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/data/fetch.hpp"

namespace marl::geo {
namespace {

constexpr float no_data = std::numeric_limits<float>::quiet_NaN();
constexpr float lowest_height_m = -1000;
constexpr float highest_height_m = 9000;
// Above this share a layer counts as absent: of 100 cells, 20 holes are accepted and 21 are not.
constexpr double max_hole_share = 0.2;

// Level 0 has 360 / 0.703125 = 512 columns around the globe, and each further level halves the
// cell.
constexpr double top_cell_degrees = 0.703125;
constexpr double pyramid_metres_per_degree = 111'320;
constexpr int rge_alti_finest_level = 14;
constexpr int lidar_finest_level = 16;
// At four bytes a cell, this caps the buffer of one window at 320 MB.
constexpr uint64_t max_window_cells = 80'000'000;

/// A window on one level of the service's global pyramid, whose columns count from 180° W and rows from the pole.
/// Asking for its own cells keeps the service from resampling them, and gives the same URLs on every run.
struct PyramidWindow {
    double cell_degrees = 0;
    double first_column = 0;
    double first_row = 0;
    size_t width = 0;
    size_t height = 0;

    /// Fractional places, whole at the centre of a cell.
    [[nodiscard]] double column_of(double lon) const { return (lon + 180) / cell_degrees - 0.5 - first_column; }
    // Rows grow southwards. In a window that starts at row 0, the pole lies at -0.5, the outer
    // edge of the first cell, half a cell before its centre.
    [[nodiscard]] double row_of(double lat) const { return (90 - lat) / cell_degrees - 0.5 - first_row; }
};

/// The finest cell that is no smaller than half the step.
double cell_degrees_for(std::string_view layer, double step_m) {
    // The layer's finest level stands however small the step. For LiDAR and a 5 m step, half the
    // step is 2.5 m: the cells of levels 16 and 15 (1.19 m and 2.39 m) are smaller, so the loop
    // stops at level 14, with 4.78 m.
    int level = layer == rge_alti_layer ? rge_alti_finest_level : lidar_finest_level;
    while (level > 0 && 0.5 * step_m > std::ldexp(top_cell_degrees, -level) * pyramid_metres_per_degree) --level;
    return std::ldexp(top_cell_degrees, -level);
}

/// With a spare cell on every side, so that interpolation never runs off the edge.
PyramidWindow window_around(const LatLonBox& box, double cell_degrees) {
    // Its origin is zero, so places taken from it are numbers on the whole pyramid.
    const PyramidWindow world{cell_degrees};
    const double west = std::floor(world.column_of(box.west));
    const double north = std::floor(world.row_of(box.north));
    // Places 10.3 to 12.6 give 13 - 10 + 3 = 6 cells, 9 to 14: those around the box and a spare
    // one at each end. The floor of 1 matters because `fetch_window` divides by the width.
    const auto cells = [](double first, double last) { return to_int<size_t>(max_of(std::ceil(last) - first + 3, 1)); };
    return {cell_degrees, west - 1, north - 1, cells(west, world.column_of(box.east)),
            cells(north, world.row_of(box.south))};
}

MapBlock block_at(const PyramidWindow& window, std::string_view layer, size_t left, size_t top) {
    // `left` and `top` must lie inside the window, or these unsigned subtractions wrap. A window
    // 9000 cells wide gives blocks of 4000, 4000 and 1000.
    const size_t width = std::min(max_block_side, window.width - left);
    const size_t height = std::min(max_block_side, window.height - top);
    const double cell = window.cell_degrees;
    // The outer edge of the first row, not its centre, because the box of a request encloses whole
    // cells.
    const double north = 90 - (window.first_row + static_cast<double>(top)) * cell;
    const double west = (window.first_column + static_cast<double>(left)) * cell - 180;
    // The box spans exactly `width` by `height` cells, which makes one pixel per cell. The byte
    // limit is the exact size that `bil_to_grid` expects: 64,000,000 for a full block.
    return {.layer = layer,
            .box = {north - static_cast<double>(height) * cell, west, north, west + static_cast<double>(width) * cell},
            .width = width,
            .height = height,
            .format = "image/x-bil;bits=32",
            .cache_namespace = "ignbil",
            .cache_extension = "bil",
            .max_bytes = width * height * sizeof(float)};
}

TextResult<std::vector<float>> fetch_window(const GeoContext& context, std::string_view layer,
                                            const PyramidWindow& window) {
    // Dividing avoids a product that could overflow, and the test comes before the buffer is
    // allocated. A width of 10,000 allows 8,000 rows.
    if (window.height > max_window_cells / window.width) {
        return refuse("IGN {} : emprise trop grande ({} × {} px)", layer, window.width, window.height);
    }
    std::vector<float> cells(window.width * window.height, no_data);
    for (size_t top = 0; top < window.height; top += max_block_side) {
        for (size_t left = 0; left < window.width; left += max_block_side) {
            const MapBlock block = block_at(window, layer, left, top);
            // This may run several times for one block, on the cached body and then on fetched
            // ones. Decoding comes before copying, so a refused body leaves `cells` untouched.
            MARL_TRY(fetch_map_block(context, block, [&](ByteView body) -> TextResult<> {
                MARL_TRY(const auto heights, bil_to_grid(body, block.width, block.height));
                for (size_t row = 0; row < block.height; ++row) {
                    std::copy_n(&heights[row * block.width], block.width, &cells[(top + row) * window.width + left]);
                }
                return {};
            }));
        }
    }
    return cells;
}

/// Where a fractional place falls between two cells of `count`, as `bilinear` finds it; not inside when it would give
/// NaN.
struct CellShare {
    size_t first = 0;
    double share = 0;  ///< Of the next cell.
    bool inside = false;
};

CellShare share_at(double place, size_t count) {
    // Written as a negation so that a NaN place is refused too. A single cell has no neighbour to
    // interpolate with.
    if (count < 2 || !(place >= 0 && place <= static_cast<double>(count) - 1)) return {};
    // A place on the last centre uses the pair before it: 4 of 5 cells gives first 3 and share 1,
    // so that the next cell still exists.
    const size_t first = std::min(static_cast<size_t>(place), count - 2);
    return {first, place - static_cast<double>(first), true};
}

/// `bilinear` at each cell of `area`, with the share of each column and of each row worked out once.
HeightRaster resample(const std::vector<float>& cells, const PyramidWindow& window, const LocalFrame& frame,
                      const GridArea& area) {
    std::vector<CellShare> columns(area.nx);
    for (size_t i = 0; i < area.nx; ++i) {
        // One row serves for all, which holds only while the frame's longitude does not vary with
        // `j`; the latitudes below rely likewise on not varying with `i`.
        columns[i] = share_at(window.column_of(frame.to_lat_lon(area.sample(i, 0)).lon), window.width);
    }

    HeightRaster raster = HeightRaster::filled(area, no_data);
    for (size_t j = 0; j < area.ny; ++j) {
        const CellShare row = share_at(window.row_of(frame.to_lat_lon(area.sample(0, j)).lat), window.height);
        if (!row.inside) continue;
        const float* low_row = cells.data() + window.width * row.first;
        const float* high_row = low_row + window.width;
        const double fy = row.share;
        for (size_t i = 0; i < area.nx; ++i) {
            const CellShare& column = columns[i];
            if (!column.inside) continue;
            const float* low = low_row + column.first;
            const float* high = high_row + column.first;
            const double fx = column.share;
            // A NaN among the four cells makes the result NaN, even where its weight is zero, so a
            // hole is never blended into a height.
            const double height =
                (1 - fy) * ((1 - fx) * low[0] + fx * low[1]) + fy * ((1 - fx) * high[0] + fx * high[1]);
            raster.at(i, j) = static_cast<float>(height);
        }
    }
    return raster;
}

size_t hole_count(const HeightRaster& raster) {
    return static_cast<size_t>(std::ranges::count_if(raster.cells, [](float height) { return std::isnan(height); }));
}

bool too_many_holes(const HeightRaster& raster) {
    return static_cast<double>(hole_count(raster)) > max_hole_share * static_cast<double>(raster.cells.size());
}

Elevation fill_lidar_holes(const GeoContext& context, const LocalFrame& frame, HeightRaster lidar) {
    if (hole_count(lidar) == 0) return {std::move(lidar), {.used_lidar = true}};
    // Asked for on the same area, so that one index means the same place in both rasters.
    const auto coarse = fetch_elevation_wms(context, frame, rge_alti_layer, lidar.area);
    if (!coarse) {
        // Not a failure: the LiDAR heights are still returned, with NaN in the holes.
        progress_line(context, marl::format("{} ; trous du LiDAR laissés", coarse.error()));
        return {std::move(lidar), {.used_lidar = true}};
    }
    for (size_t i = 0; i < lidar.cells.size(); ++i) {
        if (std::isnan(lidar.cells[i])) lidar.cells[i] = coarse->cells[i];
    }
    return {std::move(lidar), {.used_lidar = true, .used_rge_alti = true}};
}

}  // namespace

std::string elevation_source(ElevationSources sources) {
    std::vector<std::string> layers;
    if (sources.used_lidar) layers.emplace_back(lidar_terrain_layer);
    if (sources.used_rge_alti) layers.emplace_back(rge_alti_layer);
    return join(layers, " + ");
}

GeoResult<Elevation> fetch_elevation(const GeoContext& context, const LocalFrame& frame, const GridArea& area) {
    auto lidar = fetch_elevation_wms(context, frame, lidar_terrain_layer, area);
    if (lidar && !too_many_holes(*lidar)) return fill_lidar_holes(context, frame, std::move(*lidar));
    progress_line(context,
                  lidar ? "IGN : LiDAR HD absent ici, RGE ALTI" : marl::format("{} ; RGE ALTI", lidar.error()));

    auto coarse = fetch_elevation_wms(context, frame, rge_alti_layer, area);
    if (!coarse) return geo_network(coarse.error());
    // Here the service did answer, so this is a plain message and not a network failure.
    if (too_many_holes(*coarse)) {
        return geo_message("relief : lieu hors de la couverture de l'IGN (seule source branchée pour l'instant)");
    }
    return Elevation{std::move(*coarse), {.used_rge_alti = true}};
}

TextResult<HeightRaster> fetch_elevation_wms(const GeoContext& context, const LocalFrame& frame, std::string_view layer,
                                             const GridArea& area) {
    const PyramidWindow window =
        window_around(frame.to_box(area.sample(0, 0), area.last_sample()), cell_degrees_for(layer, area.step));
    MARL_TRY(const auto cells, fetch_window(context, layer, window));
    return resample(cells, window, frame, area);
}

TextResult<std::vector<float>> bil_to_grid(ByteView body, size_t width, size_t height) {
    // Bounding the sides first keeps the product below from overflowing.
    if (width > max_block_side || height > max_block_side) return refuse("bloc trop grand");
    const size_t expected = width * height * sizeof(float);
    if (body.size() != expected) return refuse("réponse de {} octets au lieu de {}", body.size(), expected);
    std::vector<float> heights(width * height);
    for (size_t i = 0; i < heights.size(); ++i) {
        const auto value = load<float>(&body[i * sizeof(float)]);
        // The bounds themselves are refused, and a NaN fails both comparisons, so it becomes
        // `no_data` as well.
        heights[i] = value > lowest_height_m && value < highest_height_m ? value : no_data;
    }
    return heights;
}

}  // namespace marl::geo
