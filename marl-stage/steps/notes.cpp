#include "marl-stage/packages/host.hpp"
#include "marl-stage/race/notes/note_timing.hpp"
#include "marl-stage/race/notes/pacenote_table.hpp"
#include "marl-stage/race/notes/pacenotes.hpp"
#include "marl-stage/steps/steps.hpp"
#include "marl-stage/terrain/menu_textures.hpp"

namespace marl::stage::steps {

Result<> measure_stage(StageBuild& build) {
    const CellEditReport& cell = *build.report.game_cell;
    // The axis is measured in plan, and the game's distances along the slopes.
    const double scale = cell.centre_length / build.axis.main_length;
    build.report.timed_length = (cell.sectors.back() - cell.sectors.front()) * scale;
    build.report.menu = stage_statistics(build.axis, cell.sectors, scale);
    return {};
}

Result<> draw_menu_images(StageBuild& build) {
    MARL_TRY(build.report.images, write_menu_images({build.game, build.schema}, build.id, build.axis,
                                                    build.report.game_cell->sectors, build.writer));
    return {};
}

Result<> write_pacenotes(StageBuild& build) {
    const CellEditReport& cell = *build.report.game_cell;
    const Axis& axis = build.axis;
    build.report.pacenotes =
        compute_pacenotes(axis, note_marks(build.route), cell.sectors.front(), cell.sectors.back(), cell.timed_end);
    const auto timed =
        time_note_calls(build.report.pacenotes, axis_polyline_game(axis, build.placement), axis.main_length);
    return write_pacenote_table(build.game, build.schema, build.clone_spec(), stage_pacenote_table_path(build.id),
                                timed, build.writer);
}

}  // namespace marl::stage::steps
