#pragma once

// Showing the tiles in the level: one component each, on the host's terrain actor.

#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/package/zen_imports.hpp"

namespace marl::stage {

/// What `add_tile_mesh_imports` added to the level, one of each a tile.
struct TileComponents {
    std::vector<size_t> exports{};
    std::vector<size_t> mesh_imports{};
};

/// Imports the meshes into the package `level`, and gives each a copy of the terrain actor's component.
[[nodiscard]] Result<TileComponents> add_tile_mesh_imports(Bytes& level, std::span<const std::string> mesh_paths);

/// Makes each copy show its mesh at the tile's centre, in game centimetres, and lists it on the actor.
[[nodiscard]] Result<> add_tile_components(uasset::Asset& level, const uasset::Schema& schema,
                                           const TileComponents& components, std::span<const Vec3> centres);

}  // namespace marl::stage
