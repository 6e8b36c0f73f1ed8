/*
 * Reads from the game's static mesh packages what placement and the writers need: bounds, leaf
 * sizes, tree heights and crown shapes. The readers work on the first StaticMesh export of an
 * opened package, and the two loaders run over the fixed mesh tables. The first failure ends a
 * load, so a caller gets a full set or none.
 */
#include "marl-stage/vegetation/plant_meshes.hpp"

#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/vegetation/ground_cover_meshes.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;

Result<uasset::ExportProps> read_mesh_export(const Asset& asset, const Schema& schema) {
    const std::vector<size_t> meshes = asset.exports_of_class("StaticMesh");
    if (meshes.empty()) return invalid("arbres", "{} : pas de StaticMesh", asset.package.name);
    return asset.read_properties(schema, meshes.front());
}

Result<uasset::MeshLod> read_detailed_level(const Asset& asset, const Schema& schema) {
    MARL_TRY(const auto mesh, read_mesh_export(asset, schema));
    // The geometry is in the data that follows the properties.
    return uasset::read_first_lod(mesh.trailing);
}

}  // namespace

Result<MeshBounds> read_mesh_bounds(const Asset& asset, const Schema& schema) {
    MARL_TRY(const auto mesh, read_mesh_export(asset, schema));
    const Json& bounds = mesh.properties["ExtendedBounds"];
    const auto origin = uasset::vector_from_json(bounds["Origin"]);
    const auto extent = uasset::vector_from_json(bounds["BoxExtent"]);
    const auto radius = bounds["SphereRadius"].as_f64();
    if (!origin || !extent || !radius) return invalid("arbres", "{} : ExtendedBounds illisible", asset.package.name);
    return MeshBounds{*origin, *extent, *radius};
}

Result<size_t> read_mesh_lods(const Asset& asset, const Schema& schema) {
    MARL_TRY(const auto level, read_detailed_level(asset, schema));
    return level.positions.size();
}

Result<InstancedMesh> read_instanced_mesh(const uasset::GameIndex& game, Schema& schema, std::string_view path,
                                          Bytes package) {
    MARL_TRY(const auto asset, Asset::open(game, schema, std::move(package)));
    InstancedMesh mesh{std::string(path)};
    MARL_TRY(mesh.bounds, read_mesh_bounds(asset, schema));
    MARL_TRY(const size_t vertices, read_mesh_lods(asset, schema));
    // A mesh of 500 vertices gets 8192 / 500 = 16 instances to a leaf.
    mesh.settings.instances_per_leaf = leaf_size_for(vertices);
    return mesh;
}

Result<TreeCatalogue> load_tree_meshes(const uasset::GameIndex& game, Schema& schema) {
    TreeCatalogue trees;
    for (size_t row = 0; row < TREE_MESHES.size(); ++row) {
        MARL_TRY(const auto asset, open_game_package(game, schema, TREE_MESHES[row].path));
        MARL_TRY(const auto bounds, read_mesh_bounds(asset, schema));
        MARL_TRY(const auto level, read_detailed_level(asset, schema));
        // The settings keep their defaults: the vertices are read for the crown only, not for a
        // leaf size.
        trees.meshes.push_back({.path = std::string(TREE_MESHES[row].path), .bounds = bounds});
        // The top of the box above the mesh's origin: a box centred at 600 cm that reaches 650 cm
        // either way gives 12.5 m, and the part below the origin does not count.
        trees.heights[row] = (bounds.origin.z + bounds.box_extent.z) / cm_per_m;
        trees.crowns.push_back(measure_crown(level.positions));
    }
    return trees;
}

Result<MeshSet> load_ground_cover_meshes(const uasset::GameIndex& game, Schema& schema) {
    MeshSet meshes;
    // One mesh is appended for each row, in table order, since `PlacedInstance::mesh` is a
    // position in this set. Leaving a row out would shift all that follow.
    for (const GroundCoverMesh& row : GROUND_COVER_MESHES) {
        MARL_TRY(auto package, read_needed_package(game, row.path, "spéciale"));
        MARL_TRY(auto mesh, read_instanced_mesh(game, schema, row.path, std::move(package)));
        if (!row.material.empty()) mesh.material = row.material;
        mesh.settings.cull = row.cull;
        mesh.settings.cast_shadow = false;
        meshes.push_back(std::move(mesh));
    }
    return meshes;
}

}  // namespace marl::stage
