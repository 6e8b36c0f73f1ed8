#pragma once

// The two pictures that tell the host's terrain material which of its layers to show where on a tile.

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/terrain/tiles.hpp"
#include "marl-uasset/asset/virtual_texture.hpp"

namespace marl::stage {

struct MaskJob {
    TileKey key;
    double tile_size_cm = 0;
    size_t size = 0;  ///< Texels a side: a power of two.
};

struct MaskContext {
    const Axis& axis;
    const GamePlacement& placement;
    const Route& route;  ///< For its vegetation, forest and terrain rasters.
};

/// MasksA, then MasksB.
template <class Mask>
using MaskPair = std::array<Mask, 2>;

/// RGBA8. Columns run towards the game's smaller x, and rows towards its smaller y.
[[nodiscard]] MaskPair<Bytes> paint_masks(const MaskContext& context, const MaskJob& job);

/// The same as virtual textures. Works on the calling thread alone, and may be called from several.
[[nodiscard]] Result<MaskPair<uasset::VtBuiltData>> build_masks(const MaskContext& context, const MaskJob& job);

}  // namespace marl::stage
