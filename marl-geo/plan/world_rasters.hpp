// The rasters of a generated world. Each cell depends only on its position, so any number of threads gives the same.
#pragma once

#include <span>

#include "marl-geo/data/layers.hpp"
#include "marl-geo/plan/world.hpp"

namespace marl::geo {

/// Leaves out the detail that the area's step cannot show.
[[nodiscard]] HeightRaster fill_world_heights(const Monde& monde, const WorldFrame& frame, const GridArea& area);

/// `Broadleaf` in the forest, `None` elsewhere.
[[nodiscard]] ForestRaster fill_forest_mask(const Monde& monde, const WorldFrame& frame, const GridArea& area);

/// A stand-in for an aerial photo: meadow, forest, and rock on steep ground. `heights` covers the same ground at any
/// step. The forest is painted under the crowns of `vegetation`, or, when that is null, from the forest noise.
[[nodiscard]] PhotoRaster fill_ground_colours(const Monde& monde, const WorldFrame& frame, const GridArea& area,
                                              const HeightRaster& heights, const HeightRaster* vegetation);

/// Every raster around the road through `points`. Fails, before filling any, when one would be too large for a
/// route folder.
[[nodiscard]] GeoResult<RouteRasters> generate_world_rasters(const Monde& monde, const WorldFrame& frame,
                                                             std::span<const Vec2> points, const NoticeSink& notice);

}  // namespace marl::geo
