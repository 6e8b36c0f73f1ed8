/*
 * Clamps the point to the grid, then blends the four nodes around it, first along x in two rows
 * and then along y between them.
 */
#pragma once

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-geo/data/raster.hpp"

namespace marl::geo {

/// Bilinear height at `point`; beyond the raster, which must not be empty, the value of its edge.
[[nodiscard]] inline double interpolate_height(const HeightRaster& raster, Vec2 point) {
    struct Bracket {
        size_t low;
        size_t high;
        double t;
    };
    const auto bracket = [&](double offset_m, size_t count) {
        const double position = min_of(max_of(offset_m / raster.area.step, 0), static_cast<double>(count - 1));
        // `low` stops one short of the last node, which is reached with `t` = 1: position 4 of 5
        // nodes gives 3, 4 and 1. A single node gives 0, 0 and 0.
        const size_t low = std::min(to_int<size_t>(position), std::max<size_t>(count, 2) - 2);
        return Bracket{low, std::min(low + 1, count - 1), position - static_cast<double>(low)};
    };
    const Bracket x = bracket(point.x - raster.area.x0, raster.area.nx);
    const Bracket y = bracket(point.y - raster.area.y0, raster.area.ny);
    const auto along_row = [&](size_t row) {
        const double west = raster.at(x.low, row);
        return west + x.t * (raster.at(x.high, row) - west);
    };
    return along_row(y.low) + y.t * (along_row(y.high) - along_row(y.low));
}

}  // namespace marl::geo
