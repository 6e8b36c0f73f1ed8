#include "marl-stage/packages/host.hpp"
#include "marl-stage/steps/rewrites.hpp"
#include "marl-stage/steps/steps.hpp"

namespace marl::stage::steps {
namespace {

constexpr double anchor_tolerance_m = 0.1;

bool keep_stage_cell(std::string_view cell) { return cell == HOST_LEVEL.game_cell || cell == HOST_LEVEL.template_cell; }

Result<Bytes> rewrite_game_cell(StageBuild& build, ByteView bytes) {
    const CellEditContext context{
        .axis = build.axis,
        .ground = build.ground,
        .placement = build.placement,
        .ground_height = build.ground_height(),
        .wanted = build.edits.wanted,
        .all_sections = build.tiles.tiles.empty(),
    };
    MARL_TRY(auto edited, edit_game_cell(build.game, build.schema, bytes, context));
    build.report.game_cell = std::move(edited.report);
    return std::move(edited.bytes);
}

Result<Bytes> rewrite_level_package(StageBuild& build, std::string_view path, Bytes bytes) {
    const std::string level = stage_level_path(build.id);
    if (path == stage_baked_data_path(build.id)) return rewrite_baked_data(build, bytes);
    if (path == level) return rewrite_level(build, std::move(bytes));
    if (path == cell_path(level, HOST_LEVEL.game_cell)) return rewrite_game_cell(build, bytes);
    if (path == cell_path(level, HOST_LEVEL.template_cell)) {
        build.template_cell = CellTemplate{level, std::string(HOST_LEVEL.template_cell), bytes};
    }
    return bytes;
}

}  // namespace

Result<> place_in_host(StageBuild& build) {
    MARL_TRY(build.host, read_host_space(build.game, build.schema));
    MARL_TRY(build.report.fit, fit_placement(build.ground.grid, build.host));
    build.placement = build.report.fit.placement;
    build.report.flattened_top = build.host.collision.flattened_top;
    build.report.host_facing = build.host.collision.facing;
    return {};
}

Result<> make_colliders(StageBuild& build) {
    build.colliders =
        collision_materials(build.ground.grid, build.placement, build.route.vegetation, build.route.ortho);
    for (const MeshCollider& collider : build.colliders) build.report.our_facing.add(collider);
    return {};
}

Result<> clone_host_level(StageBuild& build) {
    const auto rewrite = std::bind_front(rewrite_level_package, std::ref(build));
    MARL_TRY(build.report.packages,
             clone_level(build.game, build.clone_spec(), keep_stage_cell, rewrite, build.writer));
    if (!build.template_cell) {
        return invalid("spéciale", "{} non rencontrée",
                       cell_path(stage_level_path(build.id), HOST_LEVEL.template_cell));
    }
    return {};
}

/// The furniture was placed from the anchors, and the timing from the game cell's markers: they must agree.
Result<> check_level(StageBuild& build) {
    const StageReport& report = build.report;
    if (!report.physics || !report.decor) return invalid("spéciale", "un des paquets à modifier n'a pas été rencontré");
    if (!report.game_cell) return invalid("spéciale", "cellule de jeu non rencontrée");
    const CellEditReport& cell = *report.game_cell;
    if (cell.sectors.empty()) return invalid("spéciale", "secteurs absents");

    const auto agree = [](double a, double b) { return std::abs(a - b) < anchor_tolerance_m; };
    const Anchors& anchors = build.furniture.anchors;
    if (!agree(anchors.start, cell.sectors.front()) || !agree(anchors.finish, cell.sectors.back()) ||
        !agree(anchors.stop, cell.timed_end)) {
        return invalid("spéciale", "repères du départ et de l'arrivée décalés : {}", to_string(anchors));
    }
    return {};
}

}  // namespace marl::stage::steps
