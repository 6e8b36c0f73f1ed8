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

SiteContext survey_site(const StageBuild& build) {
    SiteContext site{
        .axis = build.axis,
        .ground = build.ground_height(),
        .near_carriageway = [&](Vec2 point,
                                double margin_m) { return build.carriageway.query(point.x, point.y, margin_m); },
        .placement = build.placement,
    };
    for (const PlacedInstance& tree : build.trees) site.add_trunk(tree.xy());
    return site;
}

Result<Anchors> anchors_for(StageBuild& build, const WantedMarkers& wanted) {
    return compute_anchors(build.game, build.schema, host_cell_path(HOST_LEVEL.game_cell), build.axis.main_length,
                           wanted);
}

}  // namespace

Result<> place_start_finish(StageBuild& build) {
    MARL_TRY(MeshSet meshes, load_furniture_meshes(build.game, build.schema));
    MARL_TRY(const Anchors anchors, anchors_for(build, build.edits.wanted));
    MARL_TRY(build.report.default_anchors, build.edits.wanted.any() ? anchors_for(build, {}) : anchors);
    build.furniture = place_furniture(survey_site(build), anchors, std::move(meshes));
    return {};
}

Result<> edit_objects(StageBuild& build) {
    StageReport& report = build.report;
    report.base_objects = list_stage_objects(build.furniture);
    apply_object_edits(build.edits.outcome.object_edits, build.furniture, build.ground_height(), report.edit_effects);
    report.objects = list_stage_objects(build.furniture);

    const std::vector<TrunkCapsule> capsules = std::exchange(build.furniture.capsules, {});
    build.trunks.insert(build.trunks.end(), capsules.begin(), capsules.end());
    return {};
}

Result<> gather_crowds(StageBuild& build) {
    build.crowd = plan_crowds(read_wardrobe(build.game, build.schema), survey_site(build), build.furniture.anchors,
                              furniture_footprints(build.furniture), build.id);
    return {};
}

Result<> write_furniture(StageBuild& build) {
    build.report.start_finish = furniture_summary(build.furniture, build.furniture_cells.size());
    return add_vegetation_cells(build.game, build.schema, *build.template_cell, build.furniture_cells,
                                build.furniture.meshes, build.placement, build.writer);
}

Result<> write_crowds(StageBuild& build) {
    const std::vector<CrowdCell>& cells = build.crowd_cells.contents;
    build.report.crowd = crowd_summary(build.crowd, cells.size());
    if (cells.empty()) return {};
    MARL_TRY(const auto templates, read_crowd_templates(build.game, build.clone_spec()));
    return write_crowd_cells(build.crowd, build.game, build.schema, templates, cells, build.placement, build.writer);
}

}  // namespace marl::stage::steps
