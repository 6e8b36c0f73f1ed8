/*
 * Places the start and finish furniture, applies the object edits, plans the crowds, and writes
 * the cells of both. place_start_finish fills the furniture, edit_objects changes it in place, and
 * gather_crowds plans around the result. These run before the clone, which needs the objects
 * sorted into cells and the trunks complete. write_furniture runs after it, because it needs the
 * template cell that the clone recorded.
 */
#include "marl-stage/packages/host.hpp"
#include "marl-stage/race/cells/writer.hpp"
#include "marl-stage/race/crowd/measure.hpp"
#include "marl-stage/race/crowd/planner.hpp"
#include "marl-stage/race/crowd/wardrobe.hpp"
#include "marl-stage/race/furniture/layout.hpp"
#include "marl-stage/race/furniture/meshes.hpp"
#include "marl-stage/steps/steps.hpp"
#include "marl-stage/vegetation/cell_package.hpp"

namespace marl::stage::steps {
namespace {

// Describes the surroundings to whatever places objects: ground height, distance to the
// carriageway, and tree trunks. The site keeps a reference to the carriageway in `ground_cover`,
// so it must not outlive that record; both callers pass it on as a temporary.
SiteContext survey_site(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement, const Trees& trees,
                        const GroundCover& ground_cover) {
    SiteContext site{
        .axis = axis,
        .ground = bind_ground_height(axis, inputs.route.terrain),
        .near_carriageway = [&carriageway = ground_cover.carriageway](
                                Vec2 point, double margin_m) { return carriageway.query(point.x, point.y, margin_m); },
        .placement = placement,
    };
    for (const PlacedInstance& tree : trees.instances) site.add_trunk(tree.xy());
    return site;
}

// Shared by the wanted and the default markers, so that the two fits differ only in `wanted`.
Result<MarkerMap> markers_for(const StageInputs& inputs, const Axis& axis, const WantedMarkers& wanted) {
    return fit_markers(inputs.game, inputs.schema, host_cell_path(HOST_LEVEL.game_cell), axis.main_length, wanted);
}

}  // namespace

Result<> place_start_finish(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement,
                            const Trees& trees, const GroundCover& ground_cover, MarkerMap& markers,
                            StartFinishSetup& furniture, StageReport& report) {
    const WantedMarkers& wanted = inputs.edits.wanted;
    MARL_TRY(MeshSet meshes, load_furniture_meshes(inputs.game, inputs.schema));
    MARL_TRY(markers, markers_for(inputs, axis, wanted));
    const Anchors anchors = anchors_of(markers);
    if (wanted.any()) {
        // The report also needs the anchors as they would be without edits, so the markers are
        // fitted again with nothing wanted. When nothing is wanted, the first fit is already that
        // one and is reused.
        MARL_TRY(const MarkerMap default_markers, markers_for(inputs, axis, {}));
        report.default_anchors = anchors_of(default_markers);
    } else {
        report.default_anchors = anchors;
    }
    furniture = place_furniture(survey_site(inputs, axis, placement, trees, ground_cover), anchors, std::move(meshes));
    return {};
}

Result<> edit_objects(const StageInputs& inputs, const Axis& axis, StartFinishSetup& furniture, Trees& trees,
                      StageReport& report) {
    // Listed before the edits and again after them, so that the report holds both states. Swapping
    // this with the next call would lose the unedited one.
    report.base_objects = list_stage_objects(furniture);
    apply_object_edits(inputs.edits.outcome.object_edits, furniture, bind_ground_height(axis, inputs.route.terrain),
                       report.edit_effects);
    report.objects = list_stage_objects(furniture);

    // The capsules leave the furniture and join the tree trunks, which rewrite_baked_data turns
    // into colliders. The exchange empties the source, so no capsule is held in both records. It
    // comes after the edits, so the trunks get the capsules as the edits left them.
    const std::vector<TrunkCapsule> capsules = std::exchange(furniture.capsules, {});
    trees.trunks.insert(trees.trunks.end(), capsules.begin(), capsules.end());
    return {};
}

Result<> gather_crowds(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement, const Trees& trees,
                       const GroundCover& ground_cover, const StartFinishSetup& furniture, CrowdPlan& crowd) {
    // The site is surveyed from the tree instances and not from `trunks`, so the furniture's
    // capsules do not appear in it as trees. The crowds learn of the furniture through its anchors
    // and footprints.
    crowd = plan_crowds(read_wardrobe(inputs.game, inputs.schema),
                        survey_site(inputs, axis, placement, trees, ground_cover), furniture.anchors,
                        furniture_footprints(furniture), inputs.id);
    return {};
}

Result<> write_furniture(const StageInputs& inputs, const GamePlacement& placement, const StartFinishSetup& furniture,
                         const StageCells& cells, const ClonedLevel& level, StageReport& report,
                         ContainerWriter& writer) {
    report.start_finish = furniture_summary(furniture, cells.furniture.size());
    // The dereference relies on clone_host_level, which fails when no template cell was met.
    return add_vegetation_cells(inputs.game, inputs.schema, *level.template_cell, cells.furniture, furniture.meshes,
                                placement, writer);
}

Result<> write_crowds(const StageInputs& inputs, const GamePlacement& placement, const CrowdPlan& crowd,
                      const StageCells& cells, StageReport& report, ContainerWriter& writer) {
    const std::vector<CrowdCell>& contents = cells.crowd.contents;
    report.crowd = crowd_summary(crowd, contents.size());
    // A stage without crowd cells is no error: its summary is already in the report, and the
    // templates need not be read.
    if (contents.empty()) return {};
    MARL_TRY(const auto templates, read_crowd_templates(inputs.game, stage_clone_spec(inputs.id)));
    return write_crowd_cells(crowd, inputs.game, inputs.schema, templates, contents, placement, writer);
}

}  // namespace marl::stage::steps
