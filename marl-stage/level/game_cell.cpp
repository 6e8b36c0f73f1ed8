/*
 * Rewrites the host's game cell for the stage and gives back its new bytes with a report.
 * Materials are imported into the raw bytes before the cell is opened; then come the route
 * splines, the race markers, the respawn planes and the mesh of the start ring. The order matters:
 * the host's spline is read before the route is written, and the ring's mesh needs the timed start
 * that `move_race` puts in the report. The import dependencies are added last, on the bytes that
 * `hand_over_start_ring` gives. Any step that fails ends the edit without a result.
 */
#include "marl-stage/level/game_cell.hpp"

#include "marl-stage/level/procmesh.hpp"
#include "marl-stage/level/race_markers.hpp"
#include "marl-stage/level/respawn_planes.hpp"
#include "marl-stage/level/route_splines.hpp"
#include "marl-stage/level/start_ring.hpp"
#include "marl-stage/packages/imports.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;

constexpr std::string_view what = "cellule de jeu";

const std::string road_material =
    "/Game/Environments/WalesS4HafrenSouth/GravelMaterial/MI_WalesS4HafrenSouthGravelRoad1";
const std::string terrain_material =
    "/Game/Environments/WalesS4HafrenSouth/TerrainMaterialInstances/MI_Terrain9MatBlend1053";
const std::string roadside_material =
    "/Game/Environments/WalesS4HafrenSouth/GravelMaterialInstances/MI_HafrenSouthGravelRoadside1053";

constexpr uint32_t white = 0xFFFFFFFF;
constexpr double stub_depth_m = 50;

// `spline` must be the host's road, read before `write_route_splines` touches the cell: the
// markers still in the cell are measured along it.
Result<> move_race(Asset& cell, const Schema& schema, const HostSpline& spline, const CellEditContext& context,
                   CellEditReport& report) {
    // The markers were fitted on the game's own cell, of which this is the copy.
    MARL_TRY(const auto host, locate_host_markers(cell, schema, spline));
    const MarkerMap& map = context.markers;
    // The markers are measured again and must equal those the map was fitted on. Otherwise every
    // shift computed from the map would start from the wrong place.
    if (host != map.host) return invalid(what, "repères autres que ceux de la cellule du jeu");
    // A refusal does not stop the edit. The map then holds the default layout, which is the one
    // applied below.
    report.refusal = map.refusal;

    if (const auto shortfall = timing_shortfall(map)) return invalid(what, "{}", to_string(*shortfall));
    const TimedStretch timed = map.timed();
    // The map counts in centimetres, the report and the axis in metres: 12,500 becomes 125.
    // `fill_start_ring` samples the axis at this value, so it must be set before that call.
    report.timed_start = timed.start / cm_per_m;
    report.timed_end = timed.end / cm_per_m;

    MARL_TRY(auto moved, relocate_markers(cell, schema, {spline, map, context.axis, context.placement}));
    report.sectors = std::move(moved.sectors);
    report.notes = std::move(moved.notes);
    return {};
}

/// One triangle deep under the start line: what the ring shows when the tiles show the ground.
LayerMesh start_line_stub(const AxisSample& start) {
    // With the axis at a height of 210 m, the triangle lies flat at 160 m, with two sides of 1 m.
    const Vec3 corner{start.position.x, start.position.y, start.z - stub_depth_m};
    return {.positions = {corner, corner + Vec3{1, 0, 0}, corner + Vec3{0, 1, 0}}, .triangles = {{0, 1, 2}}};
}

/// Gives the component that was filled.
Result<size_t> fill_start_ring(Asset& cell, const Schema& schema, const CellEditContext& context,
                               CellEditReport& report) {
    const auto ring = first_export(cell, start_ring);
    if (!ring) return invalid(what, "pas de MeshComponent au déclencheur de départ");

    const LayerMesh stub = start_line_stub(context.axis.sample(report.timed_start));
    // The stub comes first in both cases, so the ring has at least one section even when no ground
    // is added.
    std::vector<ProcSection> sections{{stub, white, std::nullopt}};
    const auto add = [&](const LayerMesh& mesh, uint32_t colour, const std::string& material) {
        // An empty mesh adds no section, so the rank of a section does not tell which part of the
        // ground it is.
        if (!mesh.triangles.empty()) sections.push_back({mesh, colour, imported_object_path(cell, material)});
    };
    if (context.all_sections) {
        add(context.ground.terrain.mesh, terrain_colour, terrain_material);
        add(context.ground.road.roadside, terrain_colour, roadside_material);
        add(context.ground.road.road, gravel_road_colour, road_material);
    }

    // The totals include the stub: without `all_sections` they come to 3 vertices and 1 triangle.
    for (const ProcSection& section : sections) {
        report.mesh_vertices += section.mesh.positions.size();
        report.mesh_triangles += section.mesh.triangles.size();
    }
    MARL_TRY(write_proc_mesh(cell, schema, *ring, sections, context.placement));
    return *ring;
}

}  // namespace

Result<EditedGameCell> edit_game_cell(const uasset::GameIndex& game, Schema& schema, ByteView bytes,
                                      const CellEditContext& context) {
    MARL_TRY(auto materials,
             import_materials(game, bytes, std::array{road_material, terrain_material, roadside_material}));
    // The bytes are moved into the asset, but `materials.indexes` stays behind and serves in the
    // last step.
    MARL_TRY(auto cell, Asset::open(game, schema, std::move(materials.bytes)));
    EditedGameCell edited;
    CellEditReport& report = edited.report;

    MARL_TRY(const auto host_spline, read_host_spline(cell, schema, what));
    MARL_TRY(const auto centre, write_route_splines(cell, schema, context.axis, context.placement));
    report.polyline_points = centre.points;
    report.centre_length = centre.length_m;

    MARL_TRY(move_race(cell, schema, host_spline, context, report));

    MARL_TRY(const auto planes,
             place_respawn_planes(cell, schema, context.axis, context.ground_height, context.placement));
    report.planes_placed = planes.placed;
    report.planes_parked = planes.parked;

    MARL_TRY(const size_t ring, fill_start_ring(cell, schema, context, report));
    // An edit of `cell` after this line would miss the bytes taken here. The next step works on
    // those bytes and still refers to the ring by its export index.
    MARL_TRY(edited.bytes, hand_over_start_ring(cell, schema));
    MARL_TRY(edited.bytes, add_import_dependencies(edited.bytes, ring, materials.indexes));
    return edited;
}

}  // namespace marl::stage
