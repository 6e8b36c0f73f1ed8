/*
 * Paints formations into a raster of classes one row at a time: it finds where the ring edges
 * cross the row, sorts those x values and fills the samples between each pair. The edges of all
 * rings of a formation share one list, so a hole splits a span in two. Formations are painted in
 * the order given.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "marl-base/math.hpp"
#include "marl-geo/data/forest.hpp"

namespace marl::geo {
namespace {

/// The samples from `first` to `last`, whole numbers that may lie outside 0 … count − 1, as a half-open range.
std::pair<size_t, size_t> clipped_range(double first, double last, size_t count) {
    // `first` is not held below `count`, so it may exceed the end; the callers' loops then do
    // nothing.
    return {to_int<size_t>(first), std::min(to_int<size_t>(last + 1), count)};
}

void find_crossings(const Formation& formation, double y, std::vector<double>& crossings) {
    crossings.clear();
    for (const auto& ring : formation.rings) {
        // Starting from the last point closes the ring, whether or not the first point is repeated
        // at the end. The ring must not be empty.
        Vec2 from = ring.back();
        for (const Vec2 to : ring) {
            // A point exactly on the row counts as above it, so a vertex shared by two edges is
            // not counted twice where the ring passes through. Horizontal edges fail the test,
            // which also rules out a division by zero. Each closed ring adds an even number of
            // crossings.
            if ((y >= from.y) != (y >= to.y)) {
                crossings.push_back(from.x + (to.x - from.x) * (y - from.y) / (to.y - from.y));
            }
            from = to;
        }
    }
    std::ranges::sort(crossings);
}

void paint(ForestRaster& raster, const Formation& formation) {
    const GridArea& area = raster.area;
    Rect bounds;
    for (const auto& ring : formation.rings) {
        for (const Vec2 point : ring) bounds.include(point);
    }
    const auto [first_row, end_row] = clipped_range(std::floor((bounds.min.y - area.y0) / area.step),
                                                    std::ceil((bounds.max.y - area.y0) / area.step), area.ny);

    std::vector<double> crossings;
    for (size_t j = first_row; j < end_row; ++j) {
        find_crossings(formation, area.sample(0, j).y, crossings);
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            // With x0 = 0 and a step of 4, crossings at 5 and 17 give 2 and 4: samples 2, 3 and 4,
            // at 8, 12 and 16 m.
            const auto [first, end] = clipped_range(std::ceil((crossings[k] - area.x0) / area.step),
                                                    std::floor((crossings[k + 1] - area.x0) / area.step), area.nx);
            for (size_t i = first; i < end; ++i) raster.at(i, j) = formation.kind;
        }
    }
}

}  // namespace

Forest rasterise_formations(std::span<const Formation> formations, const GridArea& area) {
    Forest forest{ForestRaster::filled(with_step(area, forest_step_m), ForestClass::None)};
    for (const Formation& formation : formations) {
        ++forest.formation_counts[std::to_underlying(formation.kind)];
        paint(forest.classes, formation);
    }
    return forest;
}

}  // namespace marl::geo
