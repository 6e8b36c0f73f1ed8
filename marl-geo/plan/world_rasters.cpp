/*
 * Fills the height, vegetation, forest and photo rasters of a generated world for three rings
 * around a road. `generate_world_rasters` sizes all the rings before it computes a cell, so a road
 * that is too large fails early. In each ring the heights come before the photo, whose colours
 * depend on their slope. Rasters filled here are computed in bands on worker threads, and a row
 * that needs noise along x builds its own noise objects, because reading those may change them.
 */
#include "marl-geo/plan/world_rasters.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/format.hpp"
#include "marl-base/number.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/result.hpp"
#include "marl-geo/plan/world_vegetation.hpp"

namespace marl::geo {
namespace {

constexpr size_t band_rows = 16;

constexpr uint32_t ground_detail_salt = 0x99;
constexpr uint32_t ground_grain_salt = 0x77;
// Vegetation this high, or higher, is coloured as full forest.
constexpr double full_forest_height_m = 8;
// Where there is no vegetation raster, noise 0.125 above the threshold already gives full forest
// colour.
constexpr double forest_edge_sharpness = 8;  // per unit of forest noise
constexpr double rock_start_slope = 0.6;
// Rock starts to show at a slope of 0.6 and is complete at 0.9.
constexpr double rock_ramp_slope = 0.3;

/// A colour channel that the ground's mottling lightens and darkens.
struct Tint {
    double mean;
    double spread;

    // For mottling from -1 to 1, a mean of 96 and a spread of 14 give 82 to 110.
    [[nodiscard]] double at(double mottling) const { return spread * mottling + mean; }
};

// Red, green, blue.
constexpr std::array<Tint, 3> meadow_tint{{{96, 14}, {108, 12}, {62, 8}}};
constexpr std::array<Tint, 3> forest_tint{{{52, 10}, {62, 9}, {38, 6}}};
constexpr std::array<Tint, 3> rock_tint{{{128, 10}, {120, 10}, {108, 8}}};

/// A raster whose rows `fill_row(j, cells)` computes, a band of them at a time on each worker thread.
template <class Cell, class FillRow>
GeoRaster<Cell> fill_in_bands(const GridArea& area, const FillRow& fill_row) {
    auto raster = GeoRaster<Cell>::filled(area);
    // `fill_row` runs on several threads at once. Each call gets the cells of its own row, so no
    // lock is needed as long as it writes nothing else that is shared.
    parallel_batches(area.ny, band_rows, [&](size_t first, size_t end) {
        for (size_t j = first; j < end; ++j) {
            fill_row(j, std::span(raster.cells).subspan(j * area.nx, area.nx));
        }
    });
    return raster;
}

/// The mottling of the ground, about -1 to 1, along one line of constant world y.
class MottlingRow {
public:
    MottlingRow(const Monde& monde, double world_y)
        : patches_{NoiseRow(world_y / 60, octave_seed(monde.graine ^ ground_detail_salt, 0)),
                   NoiseRow(world_y / 30, octave_seed(monde.graine ^ ground_detail_salt, 1)),
                   NoiseRow(world_y / 15, octave_seed(monde.graine ^ ground_detail_salt, 2))},
          grain_(world_y / 4, monde.graine ^ ground_grain_salt) {}

    [[nodiscard]] double at(double world_x) {
        const double x = world_x / 60;
        // x counts in units of 60 m, so 2x and 4x are the positions for 30 m and 15 m. These
        // factors must agree with the divisors of `world_y` in the constructor.
        const double patches = patches_[0].at(x) + 0.5 * patches_[1].at(2 * x) + 0.25 * patches_[2].at(4 * x);
        // 1.75 is the sum of the patch weights, and 0.6 and 0.4 add up to 1, so the mix stays
        // within the range of a single noise.
        return 0.6 * patches / 1.75 + 0.4 * grain_.at(world_x / 4);
    }

private:
    std::array<NoiseRow, 3> patches_;  // wavelengths of 60, 30 and 15 m
    NoiseRow grain_;                   // 4 m
};

/// The cells of a source raster that are nearest to the cells of `area` moved by `shift_m`.
class NearestCells {
public:
    // Works out each column and each row start once, so that `at` costs two look-ups and an
    // addition. Keeps a view of the source's cells: the source must outlive this object.
    NearestCells(const HeightRaster& source, const GridArea& area, Vec2 shift_m = {}) : cells_(source.cells) {
        const GridArea& from = source.area;
        const auto nearest = [&](double offset_m, size_t count) {
            // Past the far edge of the source, its last row or column is used.
            return std::min(round_to<size_t>(offset_m / from.step), count - 1);
        };
        for (size_t i = 0; i < area.nx; ++i) {
            columns_.push_back(nearest(area.sample(i, 0).x + shift_m.x - from.x0, from.nx));
        }
        for (size_t j = 0; j < area.ny; ++j) {
            row_starts_.push_back(from.nx * nearest(area.sample(0, j).y + shift_m.y - from.y0, from.ny));
        }
    }

    [[nodiscard]] double at(size_t i, size_t j) const { return cells_[row_starts_[j] + columns_[i]]; }

private:
    std::span<const float> cells_;
    std::vector<size_t> columns_;
    std::vector<size_t> row_starts_;
};

/// The slope of a height raster at the cells of another area.
struct Slopes {
    // Four look-ups, each moved by one step of the height raster and not of `area`, which may be
    // much finer.
    Slopes(const HeightRaster& heights, const GridArea& area)
        : step_m(heights.area.step),
          east(heights, area, {step_m, 0}),
          west(heights, area, {-step_m, 0}),
          north(heights, area, {0, step_m}),
          south(heights, area, {0, -step_m}) {}

    [[nodiscard]] double at(size_t i, size_t j) const {
        const Vec2 rise{east.at(i, j) - west.at(i, j), north.at(i, j) - south.at(i, j)};
        // Opposite neighbours are two steps apart. With a step of 5 m, a rise of 6 m from west to
        // east and none from south to north gives a slope of 0.6.
        return length(rise) / (2 * step_m);
    }

    // Must stay declared before the four look-ups: members are initialised in this order, and the
    // shifts of the look-ups use it.
    double step_m;
    NearestCells east, west, north, south;
};

PhotoCell ground_colour(double mottling, double forest_share, double slope) {
    // Forest hides rock: under full forest the share is 0 however steep the ground is. Open ground
    // with a slope of 0.75 is half rock.
    const double rock_share = (1 - forest_share) * std::clamp((slope - rock_start_slope) / rock_ramp_slope, 0.0, 1.0);
    PhotoCell colour;
    for (size_t channel = 0; channel < colour.size(); ++channel) {
        double value = meadow_tint[channel].at(mottling);
        value += (forest_tint[channel].at(mottling) - value) * forest_share;
        // Rock is blended over the mix of meadow and forest, so the order of these steps matters.
        // Half rock on open meadow, without mottling, takes red from 96 to 112.
        value += (rock_tint[channel].at(mottling) - value) * rock_share;
        // Adding 0.5 rounds to the nearest value. The blends stay between the tints, well inside a
        // byte.
        colour[channel] = to_int<uint8_t>(value + 0.5);
    }
    return colour;
}

struct RingAreas {
    GridArea terrain;
    GridArea photo;
};

/// The largest factor by which the road's `extent` could grow and the ring's rasters still hold their cells.
double largest_scale(Vec2 extent, const RingLayout& ring) {
    const auto scale_within = [&](double step_m, double max_cells) {
        // ((k·width + 2·margin) / step + 1) · ((k·height + 2·margin) / step + 1) <= max_cells, solved for k.
        const double a = extent.x / step_m;
        const double b = extent.y / step_m;
        const double c = 2 * ring.margin_m / step_m + 1;
        // The product expands to ab·k² + c(a + b)·k + c² = max_cells; this is its larger root.
        if (a * b > 0)
            return (std::sqrt(c * c * (a + b) * (a + b) - 4 * a * b * (c * c - max_cells)) - c * (a + b)) / (2 * a * b);
        // A road along one axis leaves a linear equation: with a = 100, b = 0, c = 11 and 1210
        // cells, k = (110 - 11) / 100 = 0.99. Without any extent, every scale fits.
        if (a + b > 0) return (max_cells / c - c) / (a + b);
        return infinity;
    };
    return std::min(scale_within(ring.terrain_step_m, static_cast<double>(max_terrain_cells)),
                    scale_within(ring.photo_step_m, static_cast<double>(max_raster_cells)));
}

/// Says the road's extent, and the largest of the same shape that the ring allows, in kilometres.
std::unexpected<GeoError> world_too_large(std::span<const Vec2> points, const RingLayout& ring) {
    const Vec2 extent = bounds_around(points, 0).size();
    // The scale is negative when the margins alone hold too many cells; it is then shown as 0.
    const double scale = std::max(largest_scale(extent, ring), 0.0);
    // Rounds down to a tenth of a kilometre, so that the text never promises more than fits: 12
    // 380 m becomes 12.3.
    const auto largest = [&](double m) { return plain_text(std::floor(scale * m / 100) / 10); };
    return geo_message(format("terrain trop grand : {} × {} km, {} × {} au plus", kilometres_text(extent.x),
                              kilometres_text(extent.y), largest(extent.x), largest(extent.y)));
}

GeoResult<RingAreas> ring_areas(std::span<const Vec2> points, const RingLayout& ring) {
    const auto terrain = grid_for_area(points, ring.margin_m, ring.terrain_step_m);
    if (!terrain) return world_too_large(points, ring);  // its only failure
    // The photo is the ring's finest raster: if it fits, they all do.
    const GridArea photo = with_step(*terrain, ring.photo_step_m);
    if (photo.exceeds(max_raster_cells)) return world_too_large(points, ring);
    return RingAreas{*terrain, photo};
}

}  // namespace

HeightRaster fill_world_heights(const Monde& monde, const WorldFrame& frame, const GridArea& area) {
    return fill_in_bands<float>(area, [&](size_t j, std::span<float> row) {
        for (size_t i = 0; i < row.size(); ++i) {
            // Noise with a wavelength under two steps cannot be represented by the cells and would
            // show up as false relief. A step of 25 m leaves out wavelengths below 50 m.
            row[i] = static_cast<float>(terrain_height(monde, frame.to_world(area.sample(i, j)), 2 * area.step));
        }
    });
}

ForestRaster fill_forest_mask(const Monde& monde, const WorldFrame& frame, const GridArea& area) {
    const double threshold = forest_threshold(monde.foret);
    return fill_in_bands<ForestClass>(area, [&](size_t j, std::span<ForestClass> row) {
        // `to_world` derives y from the local y alone, so one noise row serves the whole raster
        // row.
        ForestNoiseRow forest(monde, frame.to_world(area.sample(0, j)).y);
        for (size_t i = 0; i < row.size(); ++i) {
            // The strict comparison suits the infinite thresholds: nothing is above infinity, and
            // every finite value is above -infinity.
            const bool wooded = forest.at(frame.to_world(area.sample(i, j)).x) > threshold;
            row[i] = wooded ? ForestClass::Broadleaf : ForestClass::None;
        }
    });
}

PhotoRaster fill_ground_colours(const Monde& monde, const WorldFrame& frame, const GridArea& area,
                                const HeightRaster& heights, const HeightRaster* vegetation) {
    const double threshold = forest_threshold(monde.foret);
    // `slopes` and `canopy` are built once and only read by the worker threads; the rasters they
    // view must live until the filling ends.
    const Slopes slopes(heights, area);
    std::optional<NearestCells> canopy;
    if (vegetation) canopy.emplace(*vegetation, area);

    return fill_in_bands<PhotoCell>(area, [&](size_t j, std::span<PhotoCell> row) {
        const double world_y = frame.to_world(area.sample(0, j)).y;
        MottlingRow mottling(monde, world_y);
        ForestNoiseRow forest(monde, world_y);
        for (size_t i = 0; i < row.size(); ++i) {
            const double world_x = frame.to_world(area.sample(i, j)).x;
            // Vegetation of 4 m gives a share of 0.5, as does noise 0.0625 above the threshold.
            // The clamp below brings the infinite values of a share of 0 or 1 back to 0 or 1.
            const double wooded = canopy ? canopy->at(i, j) / full_forest_height_m
                                         : (forest.at(world_x) - threshold) * forest_edge_sharpness;
            row[i] = ground_colour(mottling.at(world_x), std::clamp(wooded, 0.0, 1.0), slopes.at(i, j));
        }
    });
}

GeoResult<RouteRasters> generate_world_rasters(const Monde& monde, const WorldFrame& frame,
                                               std::span<const Vec2> points, const NoticeSink& notice) {
    MARL_TRY(const RingAreas close, ring_areas(points, near_ring));
    MARL_TRY(const RingAreas distant, ring_areas(points, far_ring));
    MARL_TRY(const RingAreas horizon, ring_areas(points, horizon_ring));

    RouteRasters rasters;
    rasters.terrain = fill_world_heights(monde, frame, close.terrain);
    WorldVegetation vegetation = fill_vegetation_heights(monde, frame, close.terrain);
    notice(format("monde inventé : terrain {} × {} au pas de {:.0f} m, {:.0f} % de forêt", close.terrain.nx,
                  close.terrain.ny, close.terrain.step, vegetation.forest_percent));
    // Reads the vegetation heights, so it has to come before they are moved into `rasters`.
    rasters.ortho = fill_ground_colours(monde, frame, close.photo, rasters.terrain, &vegetation.heights);
    rasters.vegetation = std::move(vegetation.heights);
    // Covers the close terrain at a step of its own.
    rasters.forest = fill_forest_mask(monde, frame, with_step(close.terrain, forest_step_m));

    rasters.far_terrain = fill_world_heights(monde, frame, distant.terrain);
    // Without vegetation heights, the forest colour comes from the noise directly. `far_terrain`
    // must be filled first, as it is dereferenced here for the slopes.
    rasters.far_ortho = fill_ground_colours(monde, frame, distant.photo, *rasters.far_terrain, nullptr);
    rasters.horizon_terrain = fill_world_heights(monde, frame, horizon.terrain);
    rasters.horizon_ortho = fill_ground_colours(monde, frame, horizon.photo, *rasters.horizon_terrain, nullptr);
    notice(format("monde inventé : relief lointain {} × {}, horizon {} × {}", distant.terrain.nx, distant.terrain.ny,
                  horizon.terrain.nx, horizon.terrain.ny));
    return rasters;
}

}  // namespace marl::geo
