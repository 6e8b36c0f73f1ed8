#include "marl-stage/level/host.hpp"
#include "marl-stage/steps/steps.hpp"

namespace marl::stage::steps {

Result<> place_anchors(StageBuild& build) {
    const auto anchors_for = [&](const WantedMarkers& wanted) {
        return compute_anchors(build.game, build.schema, host_cell_path(HOST_LEVEL.game_cell), build.axis.main_length,
                               wanted);
    };
    MARL_TRY(build.anchors, anchors_for(build.edits.wanted));
    MARL_TRY(build.report.default_anchors, build.edits.wanted.any() ? anchors_for({}) : build.anchors);
    return {};
}

}  // namespace marl::stage::steps
