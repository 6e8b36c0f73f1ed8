#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "marl-stage/corridor/route.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/terrain/height_grid.hpp"
#include "marl-stage/terrain/tiles.hpp"

namespace marl::stage {

/// A place of the host level, in game centimetres, that distant scenery leaves open.
inline constexpr Vec2 host_keep_out_point = HOST_LEVEL.point.xy();
inline constexpr double host_keep_out_radius_m = 500;

/// Height of distant land at `point`, given its raster's value: lowered with the Earth's curvature from `centre`.
[[nodiscard]] double far_land_height(double raster_height, Vec2 point, Vec2 centre);

/// One ring of distant land around the stage's terrain.
struct FarRing {
    std::vector<Tile> tiles;
    std::vector<std::string> names;      ///< Package path of each tile's mesh.
    std::string_view name;               ///< "Far" or "Horizon".
    const FloatGrid* terrain = nullptr;  ///< The route's rasters for this ring; never null.
    const ByteGrid* ortho = nullptr;
    GameRect bounds;
};

/// No ring, "Far" alone, or "Far" then "Horizon": as many as the route has rasters that enclose `terrain`.
[[nodiscard]] std::vector<FarRing> build_far_land(const Route& route, const HeightGrid& terrain,
                                                  const GamePlacement& placement, std::string_view stage_id);

}  // namespace marl::stage
