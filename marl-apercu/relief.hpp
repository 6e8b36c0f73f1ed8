#pragma once

#include <span>

#include "marl-apercu/map_frame.hpp"
#include "marl-apercu/raster.hpp"
#include "marl-base/json.hpp"

namespace marl::apercu {

/// A coarse grid of the terrain, pulled to the height of the road along `center`: "x0", "y0" and "step" place it on
/// the map, and "h" holds its "nx" by "ny" heights in base64, as 16-bit decimetres above "base", from the south.
[[nodiscard]] TextResult<Json> relief_preview(const PreviewRaster& terrain, std::span<const Vec3> center,
                                              const MapFrame& frame);

}  // namespace marl::apercu
