/*
 * Places the stage's trees, ground cover and distant tree lines, then writes the vegetation cells
 * to the container. The steps pass their results on through output parameters such as trees,
 * ground_cover and treelines, and leave counts in the shared report. The cells are handed to
 * write_ground_cover ready made, so it runs after the plants are placed and needs the ground
 * cover's meshes loaded.
 */
#include "marl-stage/steps/steps.hpp"
#include "marl-stage/vegetation/cell_package.hpp"
#include "marl-stage/vegetation/ground_cover.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-stage/vegetation/trees.hpp"

namespace marl::stage::steps {

Result<> grow_trees(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement, Trees& trees,
                    StageReport& report) {
    MARL_TRY(auto catalogue, load_tree_meshes(inputs.game, inputs.schema));
    // Placement needs the height and crown of each mesh, so the catalogue is loaded first.
    TreePlacement placed = place_trees(inputs.route, axis, catalogue.heights, catalogue.crowns, placement.yaw,
                                       inputs.edits.outcome.tree_edits);
    // Counted before the instances are moved out below, as a moved-from vector no longer tells its
    // size.
    report.tree_tops = placed.candidates.size();
    report.trees_placed = placed.instances.size();
    report.crown_clearance = placed.clearance;
    report.edit_effects.trees_without_effect = placed.edits_without_effect;

    trees.meshes = std::move(catalogue.meshes);
    trees.instances = std::move(placed.instances);
    // Reads the instances from their new home, so it has to follow the move.
    trees.trunks = tree_trunk_capsules(trees.instances, axis, placement);
    return {};
}

Result<> grow_ground_cover(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                           GroundCover& ground_cover, StageReport& report) {
    MARL_TRY(ground_cover.meshes, load_ground_cover_meshes(inputs.game, inputs.schema));
    // Built first, because the scattering takes it to know where the carriageway lies.
    ground_cover.carriageway = GrassIndex::build(ground.road.road, ground.road.asphalt);
    ground_cover.instances =
        scatter_ground_cover(axis, ground_cover.carriageway, bind_ground_cover_height(axis, inputs.route.terrain));
    // Works on the scattered instances in place, so the total reported below is taken after the
    // edits.
    report.edit_effects.plants_removed =
        clear_edited_ground_cover(inputs.edits.outcome.ground_cover, ground_cover.instances);
    report.ground_cover = ground_cover.instances.size();
    return {};
}

Result<> line_far_forests(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                          const GamePlacement& placement, const std::vector<FarRing>& rings,
                          std::vector<TreeLine>& treelines, StageReport& report) {
    const FarRing* ring = find_ring(rings, "Far");
    // Without a Far ring or forest data the step succeeds and leaves the tree lines and their
    // count as they were.
    if (!ring || !inputs.route.far_forest) return {};
    treelines = place_treelines({.forest = *inputs.route.far_forest,
                                 .heights = *ring->terrain,
                                 .axis = axis,
                                 .stage_terrain = ground.terrain.grid,
                                 .keep_out = placement.to_stage_point(host_keep_out_point)});
    report.treeline_planes = treelines.size();
    return {};
}

Result<> write_ground_cover(const StageInputs& inputs, const GamePlacement& placement, const GroundCover& ground_cover,
                            const StageCells& cells, const ClonedLevel& level, StageReport& report,
                            ContainerWriter& writer) {
    report.vegetation_cells = cells.vegetation.size();
    // The template cell is dereferenced unchecked, so the level must have been cloned with one
    // before this step.
    return add_vegetation_cells(inputs.game, inputs.schema, *level.template_cell, cells.vegetation, ground_cover.meshes,
                                placement, writer);
}

}  // namespace marl::stage::steps
