// The background of the flat map: contour lines and forest outlines around the route.
#pragma once

#include <optional>

#include "marl-apercu/map_frame.hpp"
#include "marl-apercu/raster.hpp"
#include "marl-base/json.hpp"
#include "marl-base/rect.hpp"

namespace marl::apercu {

struct MapLayer {
    Json map;  ///< "w", "h", "idx", "contours" and "forest".
    MapFrame frame;
};

/// The map of the ground within 900 m of `roads`, as far as `relief` goes.
[[nodiscard]] TextResult<MapLayer> map_layer(const Rect& roads, const PreviewRaster& relief,
                                             const std::optional<PreviewRaster>& forest);

}  // namespace marl::apercu
