/*
 * Rewrites the main level package by running a fixed table of edits over one LevelEdit. The
 * package alternates between two forms: raw bytes, to which imports and cells are added, and an
 * open asset, whose properties are edited. Early edits leave import indexes in the LevelEdit, and
 * later ones use them to show trees, tiles and the virtual texture. The links from components to
 * imports are collected on the way and written when the last edit is done.
 */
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
    // Moved into `asset` by `open` and filled again by `close`, so an edit that reads it must
    // stand outside such a pair.
    Bytes bytes;
    uasset::Asset asset{};
    std::vector<ImportUse> import_uses{};  ///< recorded all at once, at the end
    // Filled by import_tree_meshes and read by show_trees, where the row of a component is also
    // the index of its mesh.
    std::vector<size_t> tree_imports{};    ///< by tree mesh

    // Stays empty when the ground assets name no virtual texture.
    std::optional<size_t> virtual_texture_import{};
    TileComponents tile_components{};

    // What the edits found, for the `ClonedLevel`.
    std::optional<DecorSummary> decor{};
    // Stays empty when the stage has no trees.
    std::optional<FoliageSummary> vegetation_model{};
};

Result<> open(const CloneContext& context, LevelEdit& level) {
    MARL_TRY(level.asset, uasset::Asset::open(context.inputs.game, context.inputs.schema, std::move(level.bytes)));
    return {};
}

// The context is not needed, but the signature must match the other edits, because they share one
// std::array of function pointers.
Result<> close(const CloneContext&, LevelEdit& level) {
    MARL_TRY(level.bytes, level.asset.to_bytes());
    level.asset = {};
    return {};
}

Result<> import_tree_meshes(const CloneContext& context, LevelEdit& level) {
    // show_trees makes the same test, so it does not index `tree_imports` when this returns early.
    // The two conditions must change together.
    if (context.trees.instances.empty()) return {};
    std::vector<std::string> paths;
    for (const InstancedMesh& mesh : context.trees.meshes) paths.push_back(mesh.path);
    // One path for each mesh, in mesh order and with none skipped: show_trees counts on import i
    // belonging to mesh i.
    MARL_TRY(auto imported, import_materials(context.inputs.game, level.bytes, paths));
    level.bytes = std::move(imported.bytes);
    level.tree_imports = std::move(imported.indexes);
    return {};
}

Result<> hide_decor(const CloneContext& context, LevelEdit& level) {
    // The ring may be absent or may have no tiles; both count as having no horizon.
    const FarRing* horizon = find_ring(context.rings, "Horizon");
    MARL_TRY(level.decor, hide_host_decor(level.asset, context.inputs.schema, horizon && !horizon->tiles.empty()));
    return {};
}

Result<> show_treelines(const CloneContext& context, LevelEdit& level) {
    if (context.treelines.empty()) return {};
    return write_treelines(level.asset, context.inputs.schema, context.treelines, context.placement);
}

Result<> register_cells(const CloneContext& context, LevelEdit& level) {
    std::vector<std::string> names;
    // Collects the names from all the lists of cells before registering them in one call. It works
    // on `bytes`, which is why the table closes the asset before it.
    for (const auto cells : context.cells.lists()) {
        for (const VegetationCell& cell : cells) names.push_back(cell.name);
    }
    MARL_TRY(level.bytes, register_vegetation_cells(context.inputs.game, context.inputs.schema, std::move(level.bytes),
                                                    HOST_LEVEL.template_cell, names));
    return {};
}

Result<> enter_cells_in_grid(const CloneContext& context, LevelEdit& level) {
    const std::string folder = cell_folder(stage_level_path(context.inputs.id));
    // Each list is entered in turn into the same open asset. The grid must be the one that the
    // cells were sorted with, or they would be entered in the wrong squares.
    for (const auto cells : context.cells.lists()) {
        MARL_TRY(rewrite_spatial_hash(level.asset, context.inputs.schema, context.cells.grid, cells, folder,
                                      context.inputs.id));
    }
    return {};
}

Result<> show_trees(const CloneContext& context, LevelEdit& level) {
    if (context.trees.instances.empty()) return {};
    std::vector<ComponentTriple> hosts = find_hism_components(level.asset);
    // Only ever shortens the list: with 5 components and 3 meshes, the first 3 components are kept
    // and the other 2 are left alone.
    hosts.resize(std::min(hosts.size(), context.trees.meshes.size()));
    MARL_TRY(auto written, write_hism_component(level.asset, context.inputs.schema, hosts, context.trees.meshes,
                                                context.trees.instances, context.placement));
    for (size_t row = 0; row < written.instances.size(); ++row) {
        // Only a mesh that has instances makes its component depend on the import. Counts of 120,
        // 0 and 45 link rows 0 and 2.
        if (written.instances[row] > 0) level.import_uses.push_back({hosts[row].component, level.tree_imports[row]});
    }
    level.vegetation_model = std::move(written);
    return {};
}

Result<> import_virtual_texture(const CloneContext& context, LevelEdit& level) {
    const auto& path = context.ground_assets.svt_path;
    if (!path) return {};
    MARL_TRY(auto imported, import_materials(context.inputs.game, level.bytes, std::array{*path}));
    level.bytes = std::move(imported.bytes);
    // One path was asked for, so the first index is the one.
    level.virtual_texture_import = imported.indexes.front();
    return {};
}

Result<> lay_virtual_texture(const CloneContext& context, LevelEdit& level) {
    if (context.tiles.tiles.empty()) return {};
    const auto& imported = level.virtual_texture_import;
    // The volume is placed whether or not a texture was imported; without one, it gets an empty
    // option. The index from import_virtual_texture is still valid in the asset opened since,
    // which gives the texture's path.
    const auto texture = imported ? std::optional(level.asset.import_paths[*imported]) : std::nullopt;
    MARL_TRY(const auto components,
             place_virtual_texture_volume(level.asset, context.inputs.schema, context.ground_assets.box, texture));
    if (!imported) return {};
    for (const size_t component : components) level.import_uses.push_back({component, *imported});
    return {};
}

Result<> import_tile_meshes(const CloneContext& context, LevelEdit& level) {
    // The main tiles come first, then the rings in order. show_tiles lists the centres in the same
    // order, and only the position ties a centre to its mesh. With 4 main tiles and a ring of 2,
    // index 5 is the ring's second tile. A change to one order must be made in both.
    std::vector<std::string> meshes = context.tiles.mesh_names;
    for (const FarRing& ring : context.rings) meshes.insert(meshes.end(), ring.names.begin(), ring.names.end());
    MARL_TRY(level.tile_components, add_tile_mesh_imports(level.bytes, meshes));
    return {};
}

Result<> show_tiles(const CloneContext& context, LevelEdit& level) {
    std::vector<Vec3> centres;
    for (const Tile& tile : context.tiles.tiles) centres.push_back(tile.centre);
    for (const FarRing& ring : context.rings) {
        for (const Tile& tile : ring.tiles) centres.push_back(tile.centre);
    }
    const TileComponents& components = level.tile_components;
    // Pairs each component's export with the mesh import at the same position. The uses are
    // appended, because other edits add theirs to the same list.
    const auto uses = pairwise_uses(components.exports, components.mesh_imports);
    level.import_uses.insert(level.import_uses.end(), uses.begin(), uses.end());
    return add_tile_components(level.asset, context.inputs.schema, components, centres);
}

Result<> fit_physics_bounds(const CloneContext& context, LevelEdit& level) {
    const StageFit& fit = context.fit;
    // When the stage fits the host's physics box as it is, the bounds are left untouched.
    if (!fit.box_enlarged) return {};
    return rescale_physics_bounds(level.asset, context.inputs.schema, context.host.bounds, fit.physics_box);
}

// clang-format off
constexpr std::array level_edits = {
    import_tree_meshes,
    import_virtual_texture,
    open,
        hide_decor,
        show_treelines,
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

Result<Bytes> rewrite_level(const CloneContext& context, Bytes bytes, ClonedLevel& found) {
    LevelEdit level{std::move(bytes)};
    // Runs in the table's order and stops at the first failure. An import must stand before the
    // `open` of the edits that use its index.
    for (const auto edit : level_edits) MARL_TRY(edit(context, level));
    // The table ends with `close`, so `bytes` is complete here. The uses are added in one go,
    // after the last edit that can record one.
    MARL_TRY(auto rewritten, add_import_dependencies(level.bytes, level.import_uses));
    found.decor = level.decor;
    if (level.vegetation_model) found.vegetation_model = std::move(level.vegetation_model);
    return rewritten;
}

}  // namespace marl::stage::steps
