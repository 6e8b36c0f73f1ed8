#include "marl-stage/level/host.hpp"
#include "marl-stage/level/imports.hpp"
#include "marl-stage/steps/rewrites.hpp"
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

Result<> fit_physics_bounds(StageBuild& build, LevelEdit& level) {
    const StageFit& fit = build.report.fit;
    if (!fit.box_enlarged) return {};
    return rescale_physics_bounds(level.asset, build.schema, build.host.bounds, fit.physics_box);
}

// clang-format off
constexpr std::array level_edits = {
    import_tree_meshes,
    open,
        hide_decor,
        show_treelines,
        sort_into_cells,
    close,

    register_cells,
    open,
        enter_cells_in_grid,
        fit_physics_bounds,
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
