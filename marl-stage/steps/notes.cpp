#include "marl-stage/steps/steps.hpp"

namespace marl::stage::steps {

Result<> measure_stage(StageBuild& build) {
    const CellEditReport& cell = *build.report.game_cell;
    // The axis is measured in plan, and the game's distances along the slopes.
    const double scale = cell.centre_length / build.axis.main_length;
    build.report.timed_length = (cell.sectors.back() - cell.sectors.front()) * scale;
    build.report.menu = stage_statistics(build.axis, cell.sectors, scale);
    return {};
}

}  // namespace marl::stage::steps
