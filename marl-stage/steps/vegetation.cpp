#include "marl-stage/steps/steps.hpp"
#include "marl-stage/vegetation/cell_package.hpp"
#include "marl-stage/vegetation/ground_cover.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-stage/vegetation/trees.hpp"

namespace marl::stage::steps {

Result<> grow_trees(StageBuild& build) {
    MARL_TRY(auto catalogue, load_tree_meshes(build.game, build.schema));
    TreePlacement trees = place_trees(build.route, build.axis, catalogue.heights, catalogue.crowns, build.placement.yaw,
                                      build.edits.outcome.tree_edits);
    build.report.tree_tops = trees.candidates.size();
    build.report.trees_placed = trees.instances.size();
    build.report.crown_clearance = trees.clearance;
    build.report.edit_effects.trees_without_effect = trees.edits_without_effect;

    build.tree_meshes = std::move(catalogue.meshes);
    build.trees = std::move(trees.instances);
    build.trunks = tree_trunk_capsules(build.trees, build.axis, build.placement);
    return {};
}

Result<> grow_ground_cover(StageBuild& build) {
    MARL_TRY(build.ground_cover_meshes, load_ground_cover_meshes(build.game, build.schema));
    build.carriageway = GrassIndex::build(build.ground.road.road, build.ground.road.asphalt);
    build.ground_cover =
        scatter_ground_cover(build.axis, build.carriageway, bind_ground_cover_height(build.axis, build.route.terrain));
    build.report.edit_effects.plants_removed =
        clear_edited_ground_cover(build.edits.outcome.ground_cover, build.ground_cover);
    build.report.ground_cover = build.ground_cover.size();
    return {};
}

Result<> line_far_forests(StageBuild& build) {
    const FarRing* ring = build.ring("Far");
    if (!ring || !build.route.far_forest) return {};
    build.treelines = place_treelines({.forest = *build.route.far_forest,
                                       .heights = *ring->terrain,
                                       .axis = build.axis,
                                       .stage_terrain = build.ground.terrain.grid,
                                       .keep_out = build.placement.to_stage_point(host_keep_out_point)});
    build.report.treeline_planes = build.treelines.size();
    return {};
}

Result<> write_ground_cover(StageBuild& build) {
    build.report.vegetation_cells = build.vegetation_cells.size();
    return add_vegetation_cells(build.game, build.schema, *build.template_cell, build.vegetation_cells,
                                build.ground_cover_meshes, build.placement, build.writer);
}

}  // namespace marl::stage::steps
