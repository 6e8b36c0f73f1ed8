/*
 * Lays out sample grids in local metres: the box around some points, a grid over that box, and the
 * same extent at another step. Sizes are counted in intervals and turned into samples in one
 * place.
 */
#include "marl-geo/data/raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-base/number.hpp"

namespace marl::geo {
namespace {

// n intervals have n + 1 ends. The cap keeps the added one from wrapping to 0.
size_t samples_for(double intervals) {
    return std::min(to_int<size_t>(intervals), std::numeric_limits<size_t>::max() - 1) + 1;
}

}  // namespace

Rect bounds_around(std::span<const Vec2> points, double margin_m) {
    Rect bounds;
    for (const Vec2 point : points) bounds.include(point);
    const Vec2 margin{margin_m, margin_m};
    return {bounds.min - margin, bounds.max + margin};
}

GeoResult<GridArea> grid_for_area(std::span<const Vec2> points, double margin_m, double step_m) {
    const auto [low, high] = bounds_around(points, margin_m);
    // With step 4, low.x = 7 and high.x = 13, x0 is 4, and ceil(9 / 4) = 3 intervals give samples
    // at 4, 8, 12 and 16.
    const double x0 = std::floor(low.x / step_m) * step_m;
    const double y0 = std::floor(low.y / step_m) * step_m;
    const GridArea area{x0, y0, step_m, samples_for(std::ceil((high.x - x0) / step_m)),
                        samples_for(std::ceil((high.y - y0) / step_m))};
    if (area.exceeds(max_terrain_cells)) return area_too_large(area);
    return area;
}

GridArea with_step(const GridArea& area, double step_m) {
    const auto samples = [&](size_t count) {
        // 501 samples at 1 m span 500 m, which at 4 m makes 125 intervals and 126 samples.
        return samples_for((static_cast<double>(count) - 1) * area.step / step_m);
    };
    return {area.x0, area.y0, step_m, samples(area.nx), samples(area.ny)};
}

std::unexpected<GeoError> area_too_large(const GridArea& area) {
    return geo_message(
        marl::format("terrain trop grand ({} × {} mailles de {} m)", area.nx, area.ny, plain_text(area.step)));
}

std::string kilometres_text(double metres) { return plain_text(std::round(metres / 100) / 10); }

}  // namespace marl::geo
