// Cuts and fills that make the terrain carry a road that does not lie on it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "marl-geo/data/raster.hpp"
#include "marl-geo/route/curve.hpp"

namespace marl::geo {

/// One entry per station in each list; metres.
struct EarthworkRoad {
    std::span<const AxisPoint> stations;
    std::span<const double> levels;
    std::span<const double> half_widths;
    const std::vector<bool>& drawn;
    std::span<const double> edit_offsets;  ///< How far the profile edits moved the road.
};

struct EarthworkReport {
    size_t cells = 0;
    double fill_m = 0;  ///< The largest raise.
    double cut_m = 0;   ///< The largest lowering.
};

/// Gives the stations that are drawn, or that a profile edit moved, a level platform with side slopes of 1 in 2.5.
/// Returns nothing, and leaves `terrain` alone, when there is no such station. Cells without data stay so.
std::optional<EarthworkReport> fit_terrain_to_road(HeightRaster& terrain, const EarthworkRoad& road);

}  // namespace marl::geo
