#pragma once

#include "marl-stage/terrain/package_template.hpp"
#include "marl-stage/terrain/tiles.hpp"

namespace marl::stage {

/// The host's terrain tile that every tile mesh is a copy of.
inline constexpr std::string_view template_tile_mesh =
    "/Game/Environments/WalesS4HafrenSouth/GeneratedSplits/SM_WalesS4HafrenSouthTrack0501_Terrain_0";

/// Package paths, by `MaterialSlot`.
using TileMaterials = std::array<std::string, material_slot_count>;

/// The StaticMesh package of a tile, without collision. `path` ends with "_0", and `lods` is what `build_lods` gives
/// for the tile: that is the slow part, and unlike this one it may run on any thread.
[[nodiscard]] Result<Bytes> write_tile_meshes(const TemplateSource& source, ByteView template_bytes,
                                              std::string_view path, const Tile& tile,
                                              std::vector<uasset::MeshLod> lods, const TileMaterials& materials);

}  // namespace marl::stage
