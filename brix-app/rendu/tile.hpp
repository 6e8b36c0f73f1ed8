#pragma once

#include "brix-app/rendu/render_state.hpp"
#include "marl-base/image.hpp"

namespace brix::app {

inline constexpr size_t tile_cells = 32;  ///< Along a side.
/// The page draws the road on tiles up to this side; on larger ones it is painted into the picture.
inline constexpr double max_drawn_road_tile_m = 64;

/// The ground that a tile covers.
struct TileSquare {
    Vec2 origin;  ///< The south-west corner.
    double side = 0;
};

/// Rows run northwards. None outside the tree.
[[nodiscard]] std::optional<TileSquare> tile_square(const TileTree& tree, uint32_t level, uint64_t column,
                                                    uint64_t row);

/// The aerial photo over a tile, north up, with the real road painted out where the pixels are fine enough to show it.
[[nodiscard]] Image tile_picture(const RenderState& state, const TileSquare& tile);

/// "BXT1", the samples a side, the picture's side, the JPEG's length, the lowest and highest heights; then eight planes
/// of floats over the tile's vertices and one more ring, and the JPEG. The planes are the height; the offset from the
/// stage's road, the station on it, and 100 × its surface + its half width; the same for the nearest arm, and its
/// number.
[[nodiscard]] Bytes build_tile(const RenderState& state, const TileSquare& tile);

}  // namespace brix::app
