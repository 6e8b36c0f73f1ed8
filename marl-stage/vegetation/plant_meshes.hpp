#pragma once

// What placing and writing instances needs to know of the game's meshes.

#include <vector>

#include "marl-stage/vegetation/species.hpp"
#include "marl-stage/vegetation/treeclear.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// The `ExtendedBounds` of the first StaticMesh of a package.
[[nodiscard]] Result<MeshBounds> read_mesh_bounds(const uasset::Asset& asset, const uasset::Schema& schema);
/// The number of vertices in its most detailed level.
[[nodiscard]] Result<size_t> read_mesh_lods(const uasset::Asset& asset, const uasset::Schema& schema);

/// Opens the bytes of a mesh's package: its bounds and its leaf size, with shadows and without a cull range.
[[nodiscard]] Result<InstancedMesh> read_instanced_mesh(const uasset::GameIndex& game, uasset::Schema& schema,
                                                        std::string_view path, Bytes package);

/// Each by row of `TREE_MESHES`.
struct TreeCatalogue {
    MeshSet meshes;
    TreeHeights heights{};
    std::vector<CrownProfile> crowns;
};

[[nodiscard]] Result<TreeCatalogue> load_tree_meshes(const uasset::GameIndex& game, uasset::Schema& schema);

/// By row of `GROUND_COVER_MESHES`.
[[nodiscard]] Result<MeshSet> load_ground_cover_meshes(const uasset::GameIndex& game, uasset::Schema& schema);

}  // namespace marl::stage
