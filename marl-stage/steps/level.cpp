/*
 * Fits the stage into the host's space, sorts its objects into the host's grid, and clones the
 * host's level with the stage's changes. The clone hands each package to rewrite_level_package,
 * which picks a rewrite by path. The rewrites read one shared CloneContext and leave what they
 * find in a ClonedLevel. clone_host_level copies those finds into the report, and check_level then
 * refuses a level in which a needed package was not met.
 */
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/steps/rewrites.hpp"
#include "marl-stage/steps/steps.hpp"
#include "marl-stage/vegetation/spatial_hash.hpp"

namespace marl::stage::steps {
namespace {

// Given to clone_level as its test for cells: it accepts the game cell and the template cell of
// the host, and no other.
bool keep_stage_cell(std::string_view cell) { return cell == HOST_LEVEL.game_cell || cell == HOST_LEVEL.template_cell; }

// Gathers from the clone's context what the edit of the game cell needs. `all_sections` is true
// only when the stage has no main tiles. The report kept in `found` carries the sectors that the
// notes, the menu and check_level read later.
Result<Bytes> rewrite_game_cell(const CloneContext& context, ByteView bytes, ClonedLevel& found) {
    const CellEditContext cell{
        .axis = context.axis,
        .ground = context.ground,
        .placement = context.placement,
        .ground_height = bind_ground_height(context.axis, context.inputs.route.terrain),
        .markers = context.markers,
        .all_sections = context.tiles.tiles.empty(),
    };
    MARL_TRY(auto edited, edit_game_cell(context.inputs.game, context.inputs.schema, bytes, cell));
    found.game_cell = std::move(edited.report);
    return std::move(edited.bytes);
}

// Called for a package during the clone. Paths arrive already renamed, so they are compared with
// the stage's own paths and not with the host's. At most one rewrite applies; a package that
// matches none goes back as it came.
Result<Bytes> rewrite_level_package(const CloneContext& context, ClonedLevel& found, std::string_view path,
                                    Bytes bytes) {
    const std::string_view id = context.inputs.id;
    const std::string level = stage_level_path(id);
    if (path == stage_baked_data_path(id)) return rewrite_baked_data(context, bytes, found);
    if (path == level) return rewrite_level(context, std::move(bytes), found);
    if (path == cell_path(level, HOST_LEVEL.game_cell)) return rewrite_game_cell(context, bytes, found);
    if (path == cell_path(level, HOST_LEVEL.template_cell)) {
        // The template cell is recorded and still returned unchanged, so `bytes` must not be moved
        // from here. write_furniture builds its cells from this record after the clone.
        found.template_cell = CellTemplate{level, std::string(HOST_LEVEL.template_cell), bytes};
    }
    return bytes;
}

}  // namespace

Result<> place_in_host(const StageInputs& inputs, const StageGround& ground, HostSpace& host, StageFit& fit,
                       GamePlacement& placement, StageReport& report) {
    // The order matters: the fit is computed from the host space just read, and the placement is
    // taken from the fit. `placement` repeats `fit.placement` so that later tasks can take it
    // alone; the two must stay equal.
    MARL_TRY(host, read_host_space(inputs.game, inputs.schema));
    MARL_TRY(fit, fit_placement(ground.grid, host));
    placement = fit.placement;
    report.fit = fit;
    report.flattened_top = host.collision.flattened_top;
    report.host_facing = host.collision.facing;
    return {};
}

Result<> make_colliders(const StageInputs& inputs, const StageGround& ground, const GamePlacement& placement,
                        std::vector<MeshCollider>& colliders, StageReport& report) {
    colliders = collision_materials(ground.grid, placement, inputs.route.vegetation, inputs.route.ortho);
    // `add` accumulates over the colliders, so running this twice on one report would count them
    // twice.
    for (const MeshCollider& collider : colliders) report.our_facing.add(collider);
    return {};
}

/// The host's grid is read from its level as the game has it: the clone changes the names in it, not the grid.
Result<> sort_into_cells(const StageInputs& inputs, const GamePlacement& placement, const GroundCover& ground_cover,
                         const StartFinishSetup& furniture, const CrowdPlan& crowd, StageCells& cells) {
    MARL_TRY(const auto level, open_game_package(inputs.game, inputs.schema, HOST_LEVEL.level));
    MARL_TRY(cells.grid, read_host_grid(level, inputs.schema));
    // The two lists are bucketed under different names: for an id `Col`, under `ColVeg` and
    // `ColDepart`. The crowd's cells take the plain id. All three use the grid read above, which
    // is also the one that enter_cells_in_grid uses later.
    cells.vegetation =
        bucket_by_cell(cells.grid, inputs.id + "Veg", ground_cover.instances, ground_cover.meshes, placement);
    cells.furniture =
        bucket_by_cell(cells.grid, inputs.id + "Depart", furniture.instances, furniture.meshes, placement);
    cells.crowd = crowd_marshal_cells(crowd, cells.grid, inputs.id, placement);
    return {};
}

Result<> clone_host_level(const StageInputs& inputs, const Axis& axis, const StageGround& ground, const HostSpace& host,
                          const StageFit& fit, const GamePlacement& placement,
                          const std::vector<MeshCollider>& colliders, const Trees& trees, const MarkerMap& markers,
                          const MainTiles& tiles, const std::vector<FarRing>& rings, const GroundAssets& ground_assets,
                          const std::vector<TreeLine>& treelines, const StageCells& cells, ClonedLevel& level,
                          StageReport& report, ContainerWriter& writer) {
    // Filled by position, so the order here must follow the fields of CloneContext. It holds
    // references and spans and owns nothing: it is valid only while this call's arguments are.
    const CloneContext context{inputs, axis,    ground, host,  fit,           placement, colliders,
                               trees,  markers, tiles,  rings, ground_assets, treelines, cells};
    // std::bind_front copies its arguments unless they are wrapped. Without std::ref the rewrites
    // would fill a copy of `level`, and their finds would be lost. clone_level supplies the two
    // arguments left over, the path and the bytes.
    const auto rewrite = std::bind_front(rewrite_level_package, std::cref(context), std::ref(level));
    MARL_TRY(report.packages, clone_level(inputs.game, stage_clone_spec(inputs.id), keep_stage_cell, rewrite, writer));
    // Tested here because write_furniture dereferences the template cell without a test of its
    // own. The other finds are tested in check_level.
    if (!level.template_cell) {
        return invalid("spéciale", "{} non rencontrée",
                       cell_path(stage_level_path(inputs.id), HOST_LEVEL.template_cell));
    }
    // Copied even when empty, so the report shows what was found before check_level decides. An
    // empty `vegetation_model` is normal: a stage without trees leaves it so.
    report.physics = level.physics;
    report.decor = level.decor;
    report.game_cell = level.game_cell;
    report.vegetation_model = level.vegetation_model;
    return {};
}

/// The clone met every package that the build rewrites.
Result<> check_level(const ClonedLevel& level) {
    // These tests are what lets later tasks dereference `game_cell` and call `front` and `back` on
    // its sectors, which is undefined on an empty vector. The presence test must come before the
    // one that looks inside.
    if (!level.physics || !level.decor) return invalid("spéciale", "un des paquets à modifier n'a pas été rencontré");
    if (!level.game_cell) return invalid("spéciale", "cellule de jeu non rencontrée");
    if (level.game_cell->sectors.empty()) return invalid("spéciale", "secteurs absents");
    return {};
}

}  // namespace marl::stage::steps
