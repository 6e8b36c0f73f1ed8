/*
 * Works out the stage's timed length and menu statistics, its menu images and its pacenotes from
 * the axis and the sectors found in the game cell. Each task dereferences `level.game_cell`, so
 * check_level must have passed first.
 */
#include "marl-stage/packages/host.hpp"
#include "marl-stage/race/notes/note_timing.hpp"
#include "marl-stage/race/notes/pacenote_table.hpp"
#include "marl-stage/race/notes/pacenotes.hpp"
#include "marl-stage/steps/steps.hpp"
#include "marl-stage/terrain/menu_textures.hpp"

namespace marl::stage::steps {

Result<> measure_stage(const Axis& axis, const ClonedLevel& level, StageReport& report) {
    const CellEditReport& cell = *level.game_cell;
    // The axis is measured in plan, and the game's distances along the slopes.
    const double scale = cell.centre_length / axis.main_length;
    // Sectors are distances along the axis, so the span from first to last is scaled. With a
    // centre length of 5100 and a main length of 5000 the scale is 1.02, and sectors from 100 to
    // 4600 give 4500 × 1.02 = 4590.
    report.timed_length = (cell.sectors.back() - cell.sectors.front()) * scale;
    report.menu = stage_statistics(axis, cell.sectors, scale);
    return {};
}

Result<> draw_menu_images(const StageInputs& inputs, const Axis& axis, const ClonedLevel& level, StageReport& report,
                          ContainerWriter& writer) {
    MARL_TRY(report.images,
             write_menu_images({inputs.game, inputs.schema}, inputs.id, axis, level.game_cell->sectors, writer));
    return {};
}

Result<> write_pacenotes(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement,
                         const ClonedLevel& level, StageReport& report, ContainerWriter& writer) {
    const CellEditReport& cell = *level.game_cell;
    // The sector distances go in unscaled, unlike in measure_stage, because the notes are computed
    // on the axis itself.
    std::vector<Pacenote> notes =
        compute_pacenotes(axis, note_marks(inputs.route), cell.sectors.front(), cell.sectors.back(), cell.timed_end);
    // Must run before the notes are moved into the report on the next line.
    const auto timed = time_note_calls(notes, axis_polyline_game(axis, placement), axis.main_length);
    report.pacenotes = std::move(notes);
    return write_pacenote_table(inputs.game, inputs.schema, stage_clone_spec(inputs.id),
                                stage_pacenote_table_path(inputs.id), timed, writer);
}

}  // namespace marl::stage::steps
