#pragma once

#include <string>
#include <vector>

#include "marl-apercu/map_frame.hpp"
#include "marl-apercu/raster.hpp"

namespace marl::apercu {

struct PackedTrees {
    std::string text;  ///< Base64 of three 16-bit integers a tree: X and Y on the map, and its height in decimetres.
    size_t count = 0;
};

/// At most `limit` trees, spread evenly over the high vegetation and clear of `road_points`. The same raster always
/// gives the same trees.
[[nodiscard]] TextResult<PackedTrees> preview_trees(const PreviewRaster& vegetation, std::vector<Vec2> road_points,
                                                    size_t limit, const MapFrame& frame);

}  // namespace marl::apercu
