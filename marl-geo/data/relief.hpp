#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>

#include "marl-geo/data/elevation.hpp"

namespace marl::geo {

inline constexpr int64_t relief_tile_m = 500;

/// Tile (i, j) covers [500·i, 500·i + 500) × [500·j, 500·j + 500).
using ReliefTileKey = std::pair<int64_t, int64_t>;

/// The ground at one metre, in tiles along a road. Tiles are never changed once read, so that reliefs may share them.
struct ReliefTiles {
    std::map<ReliefTileKey, std::shared_ptr<const Elevation>> tiles;
    ElevationSources sources;  ///< Of all the tiles together.
};

/// The grid of a tile: 500 × 500 cells sampled at their centres.
[[nodiscard]] GridArea relief_tile_area(ReliefTileKey key);

/// Every tile within 30 m of one of `points`. Tiles are taken from `known`, an earlier relief in the same frame, or
/// from the context's relief memory, rather than decoded again.
[[nodiscard]] GeoResult<ReliefTiles> fetch_relief_1m(const GeoContext& context, const LocalFrame& frame,
                                                     std::span<const Vec2> points, ReliefTiles known = {});

/// The height of the cell [x, x + 1) × [y, y + 1); NaN outside the tiles.
[[nodiscard]] float relief_at_cell(const ReliefTiles& relief, int64_t x, int64_t y);

/// Bilinear height; NaN when one of the four cells around `point` has none.
[[nodiscard]] double relief_height(const ReliefTiles& relief, Vec2 point);

/// `relief_height` of points that lie close together, as across a road: the tile of the last point is tried first.
class ReliefSampler {
public:
    explicit ReliefSampler(const ReliefTiles& relief) : relief_(relief) {}

    [[nodiscard]] double height(Vec2 point);

private:
    const ReliefTiles& relief_;
    bool found_ = false;  ///< Whether `key_` has been looked up.
    ReliefTileKey key_;
    const Elevation* tile_ = nullptr;  ///< Of `key_`; none when the relief lacks it.
    int64_t first_x_ = 0;              ///< The first cell of `key_`.
    int64_t first_y_ = 0;
};

}  // namespace marl::geo
