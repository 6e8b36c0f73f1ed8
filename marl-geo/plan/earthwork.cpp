/*
 * Turns the levels of a road's stations into height corrections and adds them to the terrain. Each
 * fitted station narrows the range of heights allowed to the nodes around it, and the distance of
 * a node's own height from its final range is its correction. The blur works on the corrections,
 * not on the heights, so ground away from the fitted stations keeps its own detail.
 */
#include "marl-geo/plan/earthwork.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/grid.hpp"
#include "marl-retouche/node_range.hpp"

namespace marl::geo {
namespace {

constexpr double fit_threshold_m = 0.05;
constexpr double verge_m = 2;
constexpr double side_slope = 0.4;
constexpr double reach_margin_steps = 2;
constexpr double max_reach_m = 90;
constexpr int blur_passes = 2;

/// The heights that the road allows a cell to have.
struct Bounds {
    // Infinite limits stand for a cell that no station has reached; clamping to them changes
    // nothing.
    double lowest = -infinity;
    double highest = infinity;
};

void constrain_around(const HeightRaster& terrain, Vec2 station, double level_m, double platform_m,
                      std::span<Bounds> bounds) {
    const Vec2 cell = (station - terrain.area.sample(0, 0)) / terrain.area.step;
    const double ground_m = bilinear(terrain.cells, terrain.area.nx, terrain.area.ny, cell.x, cell.y);
    if (!std::isfinite(ground_m)) return;
    // The side slope meets level ground at the height difference over 0.4, past the platform. A
    // road 4 m above the ground with a 5 m platform reaches 10 + 5 = 15 m, plus two grid steps.
    const double reach_m = min_of(
        std::abs(level_m - ground_m) / side_slope + platform_m + reach_margin_steps * terrain.area.step, max_reach_m);

    const retouche::RasterView<Bounds> view{retouche::node_grid(terrain.area), bounds};
    for_each_node(view, retouche::extent_around(station, reach_m), [&](Bounds& allowed, Vec2 position) {
        const double distance_m = length(position - station);
        if (distance_m > reach_m) return;
        // No leeway on the platform, where both bounds equal the level; 5 m past its edge the cell
        // may lie 2 m above or below.
        const double leeway_m = std::max(distance_m - platform_m, 0.0) * side_slope;
        // Intersecting with the earlier bounds makes the result independent of the order of the
        // stations.
        allowed = {max_of(allowed.lowest, level_m - leeway_m), min_of(allowed.highest, level_m + leeway_m)};
    });
}

double correction_within(const Bounds& bounds, double height_m) {
    // A cell without data gives 0, since a NaN here would spread to its neighbours in the blur.
    if (!std::isfinite(height_m)) return 0;
    // The bounds cross where two stations disagree, as between the legs of a hairpin.
    if (bounds.highest < bounds.lowest) return (bounds.lowest + bounds.highest) / 2 - height_m;
    return std::clamp(height_m, bounds.lowest, bounds.highest) - height_m;
}

/// A 3 × 3 binomial blur of the inner cells.
void blur(GeoRaster<double>& raster) {
    // The sums need the neighbours' old values, which writing in place would already have
    // replaced.
    const GeoRaster<double> source = raster;
    for (size_t j = 1; j + 1 < source.area.ny; ++j) {
        for (size_t i = 1; i + 1 < source.area.nx; ++i) {
            const auto row_sum = [&](size_t row) {
                return source.at(i - 1, row) + 2 * source.at(i, row) + source.at(i + 1, row);
            };
            // The weights add up to 16, so an even correction keeps its size.
            raster.at(i, j) = (row_sum(j - 1) + 2 * row_sum(j) + row_sum(j + 1)) / 16;
        }
    }
}

GeoRaster<double> corrections_for(const HeightRaster& terrain, const EarthworkRoad& road,
                                  std::span<const size_t> fitted) {
    std::vector<Bounds> bounds(terrain.cells.size());
    for (const size_t i : fitted) {
        constrain_around(terrain, road.stations[i].position(), road.levels[i], road.half_widths[i] + verge_m, bounds);
    }
    auto corrections = GeoRaster<double>::filled(terrain.area);
    std::ranges::transform(bounds, terrain.cells, corrections.cells.begin(), correction_within);
    return corrections;
}

}  // namespace

std::optional<EarthworkReport> fit_terrain_to_road(HeightRaster& terrain, const EarthworkRoad& road) {
    std::vector<size_t> fitted;
    for (size_t i = 0; i < road.stations.size(); ++i) {
        // A station that follows a real road is fitted only when an edit moved it by more than 5
        // cm.
        if (road.drawn[i] || std::abs(road.edit_offsets[i]) > fit_threshold_m) fitted.push_back(i);
    }
    if (fitted.empty()) return std::nullopt;

    GeoRaster<double> corrections = corrections_for(terrain, road, fitted);
    for (int pass = 0; pass < blur_passes; ++pass) blur(corrections);

    EarthworkReport report;
    for (size_t i = 0; i < terrain.cells.size(); ++i) {
        const double correction_m = corrections.cells[i];
        // The blur can carry a correction into a cell without data, hence the second test.
        if (correction_m == 0 || !std::isfinite(terrain.cells[i])) continue;
        terrain.cells[i] = static_cast<float>(terrain.cells[i] + correction_m);
        ++report.cells;
        report.fill_m = std::max(report.fill_m, correction_m);
        report.cut_m = std::max(report.cut_m, -correction_m);
    }
    return report;
}

}  // namespace marl::geo
