#pragma once

#include <array>
#include <vector>

#include "marl-stage/terrain/tiles.hpp"

namespace marl::stage {

struct SectionVertex {
    GameVertex vertex;
    bool mirror_uv2 = false;
};

/// What one material slot has in one tile, still in double precision. The vertices are in order of first use.
struct TileSection {
    std::vector<SectionVertex> vertices;
    std::vector<uint32_t> indices;
};

using TileSections = std::array<TileSection, material_slot_count>;

/// Packs the sections around the tile's centre, and works out their texture densities and tangent signs.
[[nodiscard]] Tile pack_tile(const TileSections& sections, TileKey key, double size_cm);

}  // namespace marl::stage
