#include "marl-stage/level/texture_volume.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/steps/rewrites.hpp"
#include "marl-stage/terrain/tile_components.hpp"
#include "marl-stage/vegetation/spatial_hash.hpp"
#include "marl-stage/vegetation/treeline_component.hpp"

namespace marl::stage::steps {
namespace {

/// The level package on its way through the edits. Imports and exports are added to `bytes`; properties are edited in
/// `asset`, between an `open` and the next `close`. Indexes stay valid throughout.
struct LevelEdit {
    Bytes bytes;
    uasset::Asset asset{};
    std::vector<ImportUse> import_uses{};  ///< recorded all at once, at the end
    std::vector<size_t> tree_imports{};    ///< by tree mesh

    std::optional<size_t> virtual_texture_import{};
    TileComponents tile_components{};
};

Result<> open(StageBuild& build, LevelEdit& level) {
    MARL_TRY(level.asset, uasset::Asset::open(build.game, build.schema, std::move(level.bytes)));
    return {};
}

Result<> close(StageBuild&, LevelEdit& level) {
    MARL_TRY(level.bytes, level.asset.to_bytes());
    level.asset = {};
    return {};
}

Result<> import_tree_meshes(StageBuild& build, LevelEdit& level) {
    if (build.trees.empty()) return {};
    std::vector<std::string> paths;
    for (const InstancedMesh& mesh : build.tree_meshes) paths.push_back(mesh.path);
    MARL_TRY(auto imported, import_materials(build.game, level.bytes, paths));
    level.bytes = std::move(imported.bytes);
    level.tree_imports = std::move(imported.indexes);
    return {};
}

Result<> hide_decor(StageBuild& build, LevelEdit& level) {
    const FarRing* horizon = build.ring("Horizon");
    MARL_TRY(build.report.decor, hide_host_decor(level.asset, build.schema, horizon && !horizon->tiles.empty()));
    return {};
}

Result<> show_treelines(StageBuild& build, LevelEdit& level) {
    if (build.treelines.empty()) return {};
    return write_treelines(level.asset, build.schema, build.treelines, build.placement);
}

Result<> sort_into_cells(StageBuild& build, LevelEdit& level) {
    MARL_TRY(build.host_grid, read_host_grid(level.asset, build.schema));
    build.vegetation_cells = bucket_by_cell(build.host_grid, build.id + "Veg", build.ground_cover,
                                            build.ground_cover_meshes, build.placement);
    build.furniture_cells = bucket_by_cell(build.host_grid, build.id + "Depart", build.furniture.instances,
                                           build.furniture.meshes, build.placement);
    build.crowd_cells = crowd_marshal_cells(build.crowd, build.host_grid, build.id, build.placement);
    return {};
}

Result<> register_cells(StageBuild& build, LevelEdit& level) {
    std::vector<std::string> names;
    for (const auto cells : build.cell_lists()) {
        for (const VegetationCell& cell : cells) names.push_back(cell.name);
    }
    MARL_TRY(level.bytes, register_vegetation_cells(build.game, build.schema, std::move(level.bytes),
                                                    HOST_LEVEL.template_cell, names));
    return {};
}

Result<> enter_cells_in_grid(StageBuild& build, LevelEdit& level) {
    const std::string folder = cell_folder(stage_level_path(build.id));
    for (const auto cells : build.cell_lists()) {
        MARL_TRY(rewrite_spatial_hash(level.asset, build.schema, build.host_grid, cells, folder, build.id));
    }
    return {};
}

Result<> show_trees(StageBuild& build, LevelEdit& level) {
    if (build.trees.empty()) return {};
    std::vector<ComponentTriple> hosts = find_hism_components(level.asset);
    hosts.resize(std::min(hosts.size(), build.tree_meshes.size()));
    MARL_TRY(auto written,
             write_hism_component(level.asset, build.schema, hosts, build.tree_meshes, build.trees, build.placement));
    for (size_t row = 0; row < written.instances.size(); ++row) {
        if (written.instances[row] > 0) level.import_uses.push_back({hosts[row].component, level.tree_imports[row]});
    }
    build.report.vegetation_model = std::move(written);
    return {};
}

Result<> import_virtual_texture(StageBuild& build, LevelEdit& level) {
    const auto& path = build.ground_assets.svt_path;
    if (!path) return {};
    MARL_TRY(auto imported, import_materials(build.game, level.bytes, std::array{*path}));
    level.bytes = std::move(imported.bytes);
    level.virtual_texture_import = imported.indexes.front();
    return {};
}

Result<> lay_virtual_texture(StageBuild& build, LevelEdit& level) {
    if (build.tiles.tiles.empty()) return {};
    const auto& imported = level.virtual_texture_import;
    const auto texture = imported ? std::optional(level.asset.import_paths[*imported]) : std::nullopt;
    MARL_TRY(const auto components,
             place_virtual_texture_volume(level.asset, build.schema, build.ground_assets.box, texture));
    if (!imported) return {};
    for (const size_t component : components) level.import_uses.push_back({component, *imported});
    return {};
}

Result<> import_tile_meshes(StageBuild& build, LevelEdit& level) {
    std::vector<std::string> meshes = build.tile_mesh_names;
    for (const FarRing& ring : build.rings) meshes.insert(meshes.end(), ring.names.begin(), ring.names.end());
    MARL_TRY(level.tile_components, add_tile_mesh_imports(level.bytes, meshes));
    return {};
}

Result<> show_tiles(StageBuild& build, LevelEdit& level) {
    std::vector<Vec3> centres;
    for (const Tile& tile : build.tiles.tiles) centres.push_back(tile.centre);
    for (const FarRing& ring : build.rings) {
        for (const Tile& tile : ring.tiles) centres.push_back(tile.centre);
    }
    const TileComponents& components = level.tile_components;
    const auto uses = pairwise_uses(components.exports, components.mesh_imports);
    level.import_uses.insert(level.import_uses.end(), uses.begin(), uses.end());
    return add_tile_components(level.asset, build.schema, components, centres);
}

Result<> fit_physics_bounds(StageBuild& build, LevelEdit& level) {
    const StageFit& fit = build.report.fit;
    if (!fit.box_enlarged) return {};
    return rescale_physics_bounds(level.asset, build.schema, build.host.bounds, fit.physics_box);
}

// clang-format off
constexpr std::array level_edits = {
    import_tree_meshes,
    import_virtual_texture,
    open,
        hide_decor,
        show_treelines,
        sort_into_cells,
    close,

    register_cells,
    import_tile_meshes,
    open,
        enter_cells_in_grid,
        lay_virtual_texture,
        fit_physics_bounds,
        show_tiles,
        show_trees,
    close,
};
// clang-format on

}  // namespace

Result<Bytes> rewrite_level(StageBuild& build, Bytes bytes) {
    LevelEdit level{std::move(bytes)};
    for (const auto edit : level_edits) MARL_TRY(edit(build, level));
    return add_import_dependencies(level.bytes, level.import_uses);
}

}  // namespace marl::stage::steps
