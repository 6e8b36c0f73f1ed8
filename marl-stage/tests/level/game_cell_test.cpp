/*
 * Edits the host's game cell for straight generated roads and looks at the edited package. The
 * fixture gathers the axis, the placement, the ground and the fitted markers in a context. A test
 * changes the context or the ground first, then calls edit, which keeps the result in `cell` for
 * properties and gap to read. Refusals go through try_edit or edit_game_cell, which return the
 * error instead of stopping the test. Expected places are given in stage metres and turned into
 * game centimetres for the comparison.
 */
#include "marl-stage/level/game_cell.hpp"

#include <gmock/gmock.h>

#include "marl-base/math.hpp"
#include "marl-stage/level/anchors.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;
using standin::Package;

constexpr double road_z = standin::flat_route_z;

Package host_cell() { return host_game().package(host_cell_path(HOST_LEVEL.game_cell)); }

/// The markers of the host's game cell, fitted to a road as the build fits them.
MarkerMap fitted_to(const Axis& axis, const WantedMarkers& wanted = {}) {
    // The result depends on the road's length, so a road of another length needs a map of its own.
    return must(fit_markers(host_game().index, host_game().schema, host_cell_path(HOST_LEVEL.game_cell),
                            axis.main_length, wanted));
}

/// A flat road that runs east for 1100 m, turned by 30° in the game.
struct GameCell : Test {
    const Route route = standin::straight_route(1100);
    const Axis axis = Axis::build(route);
    // Origin, turn and height offset all differ from zero, so a position that leaves one of them
    // out misses its expected place.
    const GamePlacement placement{
        .origin_x = 3e5, .origin_y = 1e5, .yaw = to_radians(30), .z_ref = 90, .z_offset = 321};
    StageGround ground;
    // Built from the members above, which must stay declared before it since members are
    // initialised in that order. It sees later changes to `ground`, on which
    // WithoutTilesTheRingShowsTheGround relies.
    CellEditContext context{axis, ground, placement, bind_ground_height(axis, route.terrain), fitted_to(axis)};
    uasset::Asset cell;

    // Cooks the description it is given, so a test can alter a package and see how the edit takes
    // it.
    Result<EditedGameCell> try_edit(const Package& package) {
        return edit_game_cell(host_game().index, host_game().schema, cooked(package), context);
    }

    CellEditReport edit() {
        auto edited = must(try_edit(host_cell()));
        // Until this has run, `cell` is empty and properties has nothing to look in.
        cell = host_game().open(std::move(edited.bytes));
        return edited.report;
    }

    Json properties(std::string_view suffix) const { return host_game().properties(cell, suffix); }

    /// How far a game position is from a point of the stage, in centimetres.
    double gap(const Json& position, Vec3 stage_point) const {
        // The tolerance of 1e-3 used with this is a hundredth of a millimetre.
        return length(uasset::vector_from_json(position).value() - placement.to_game_point(stage_point));
    }
};

TEST_F(GameCell, MarkersKeepTheirSideHeightAndAngleToTheRoad) {
    const CellEditReport report = edit();
    EXPECT_THAT(report.sectors, Pointwise(DoubleNear(1e-6), {110, 550, 910}));
    EXPECT_NEAR(report.timed_start, 100, 1e-6);
    EXPECT_NEAR(report.timed_end, 1000, 1e-6);
    EXPECT_THAT(report.notes, AllOf(SizeIs(7), Contains("RaceSector_1 (sector) → 550 m"),
                                    Contains("BC_CompleStartTargetPoint_C_0 (start) → 80 m")));

    // The camera stood 30 m past the end trigger, 6 m to the right and 2.5 m up, looking back and down.
    const Json camera = properties("BC_PostRaceCamera_C_0.SceneComponent");
    // The end of timing is at 1000 m, so 30 m past it is 1030. Stage y grows to the left, which
    // makes 6 m to the right -6.
    EXPECT_LT(gap(camera["RelativeLocation"], {1030, -6, road_z + 2.5}), 1e-3);
    // The road's heading in the game is 120°: stage east is a yaw of 90° before the placement adds
    // its 30°. The camera keeps its own angle of -150° to the road.
    EXPECT_NEAR(camera["RelativeRotation"]["Yaw"].as_f64().value(), 120 - 150, 1e-9);
    EXPECT_EQ(camera["RelativeRotation"]["Pitch"], -10.0);
    EXPECT_LT(gap(properties(".SceneComp")["RelativeLocation"], {80, 0.5, road_z + 0.4}), 1e-3);
}

TEST_F(GameCell, ARefusedWishIsReportedAndTheDefaultLayoutKept) {
    // A start at 411 m leaves 910 - 411 = 499 m to the finish, one short of the 500 required. The
    // control in the message is 381 because it follows the start at 30 m.
    context.markers = fitted_to(axis, {.start = 411});
    const CellEditReport report = edit();
    EXPECT_EQ(
        report.refusal,
        "repères voulus refusés (contrôle 381 m, départ 411 m, arrivée 910 m, stop 1000 m sur 1100 m : il faut 20 m "
        "du contrôle au départ et de l'arrivée au stop, 500 m chronométrés, le stop à 15 m de la fin)");
    // The edit still succeeds; the refusal travels in the report while the sectors take the
    // default layout.
    EXPECT_NEAR(report.sectors.front(), 110, 1e-6);
}

TEST_F(GameCell, FollowsTheMarkersThatItIsGivenAndNoneOfAnotherCell) {
    context.markers = fitted_to(axis, {.start = 200});
    EXPECT_NEAR(edit().sectors.front(), 200, 1e-6);

    // The map remembers the host markers it was fitted from, and the edit compares them with those
    // of the cell at hand. The smallest difference means that it was made for another cell.
    context.markers.host.first_sector += 1;
    EXPECT_EQ(error_of(try_edit(host_cell())),
              "cellule de jeu invalide : repères autres que ceux de la cellule du jeu");
}

TEST_F(GameCell, ATimedSectionTooShortIsRefusedWithALengthNeverBelowZero) {
    // Roads of 80 m and 140 m pass the 50 m minimum but are shorter than the host's start and finish offsets.
    for (const auto& [length_m, timed] : {std::pair{80.0, "0"}, {140.0, "12"}}) {
        const Route short_route = standin::straight_route(length_m);
        const Axis short_axis = Axis::build(short_route);
        const CellEditContext short_context{short_axis, ground, placement,
                                            bind_ground_height(short_axis, short_route.terrain), fitted_to(short_axis)};
        // Called directly, as try_edit would use the fixture's context with its road of 1100 m.
        EXPECT_EQ(error_of(edit_game_cell(host_game().index, host_game().schema, cooked(host_cell()), short_context)),
                  format("cellule de jeu invalide : route trop courte : {} m chronométrés, 500 au moins", timed))
            << length_m;
    }
}

TEST_F(GameCell, TheShortestTimedRoadIsTimedAndOneCentimetreLessIsNot) {
    const double shortest =
        must(shortest_timed_road(host_game().index, host_game().schema, host_cell_path(HOST_LEVEL.game_cell)));
    // The host starts timing 100 m into its road and stops 100 m before its end.
    EXPECT_EQ(shortest, 700);
    // The limit itself is accepted; 1 cm less leaves 499.99 m.
    for (const auto& [length_m, is_timed] : {std::pair{shortest, true}, {shortest - 0.01, false}}) {
        const Route road = standin::straight_route(length_m);
        const Axis road_axis = Axis::build(road);
        const CellEditContext road_context{road_axis, ground, placement, bind_ground_height(road_axis, road.terrain),
                                           fitted_to(road_axis)};
        const auto edited = edit_game_cell(host_game().index, host_game().schema, cooked(host_cell()), road_context);
        EXPECT_EQ(edited.has_value(), is_timed) << length_m;
    }
}

TEST(ShortestTimedRoad, StartsTimingNoLaterThanAFifthOfTheWay) {
    // Timing starts at 300 m on the host, which a road shorter than 1500 m brings to a fifth of its length.
    HostMarkers host{.start_target = 28'000,
                     .start_trigger = 30'000,
                     .end_trigger = 90'000,
                     .host_length = 100'000,
                     .first_sector = 31'000,
                     .last_sector = 89'000};
    // The end trigger is 100 m before the host's end, so 500 m of timing need L - 100 - L / 5 =
    // 500, hence L = 750. Its fifth, 150 m, is below the host's 300.
    EXPECT_EQ(shortest_timed_road_m(host), 750);
    host.end_trigger = NAN;
    // With an unusable marker no road is long enough. A NaN returned here would make every
    // comparison with a length false.
    EXPECT_EQ(shortest_timed_road_m(host), infinity);
}

TEST_F(GameCell, SplinesFollowTheCentreTheEdgesAndALoopAroundThem) {
    const CellEditReport report = edit();
    const size_t count = report.polyline_points;
    EXPECT_NEAR(report.centre_length, 1100, 1e-6);
    // The road is 6 m wide, so its borders lie at 3 and -3. The contour runs 20 m outside them,
    // out along the left and back along the right: it has twice the points and both its ends are
    // at the start of the road.
    const struct {
        const char* name;
        size_t points;
        Vec2 first;
        Vec2 last;
    } splines[] = {
        {".CenterSpline", count, {0, 0}, {1100, 0}},      {".IdealSpline", count, {0, 0}, {1100, 0}},
        {".LeftBorderSpline", count, {0, 3}, {1100, 3}},  {".RightBorderSpline", count, {0, -3}, {1100, -3}},
        {".ContourSpline", 2 * count, {0, 23}, {0, -23}},
    };
    for (const auto& [name, points, first, last] : splines) {
        const Json curve = properties(name)["SplineCurves"]["Position"];
        ASSERT_EQ(curve["Points"].size(), points) << name;
        EXPECT_LT(gap(curve["Points"][0]["OutVal"], {first.x, first.y, road_z}), 1e-3) << name;
        EXPECT_LT(gap(curve["Points"][points - 1]["OutVal"], {last.x, last.y, road_z}), 1e-3) << name;
        // The contour alone is closed, and it alone has another number of points than the centre
        // line.
        EXPECT_EQ(curve.contains("bIsLooped"), points != count) << name;
    }

    const Json metadata = properties(".Metadata");
    // The metadata goes point by point with the centre line, so both must have the same count.
    ASSERT_EQ(metadata["Speed"]["Points"].size(), count);
    EXPECT_EQ(metadata["Speed"]["Points"][40]["InVal"], 40.0);
    EXPECT_EQ(metadata["Speed"]["Points"][40]["OutVal"], 80.0);
    EXPECT_EQ(metadata["Handbrake"]["Points"], Json::array());
}

TEST_F(GameCell, RespawnPlanesLineTheRoadOrLieFarBelow) {
    const CellEditReport report = edit();
    size_t parked = 0;
    for (const size_t index : all_exports(cell, {.contains = "RespawnPlanes_0.Spline"})) {
        const Json plane = must(cell.read_properties(host_game().schema, index)).properties;
        const Vec3 start = uasset::vector_from_json(plane["SplineParams"]["StartPos"]).value();
        const Vec3 location = uasset::vector_from_json(plane["RelativeLocation"]).value();
        // A spline's start is relative to its component, so the height is the sum of the two.
        // Planes without a place by the road are parked at -100,000 cm, 1 km below zero.
        if (location.z + start.z == -100'000) {
            ++parked;
            continue;
        }
        const double yaw = to_radians(plane["RelativeRotation"]["Yaw"].as_f64().value());
        const Vec2 scaled = plane["RelativeScale3D"]["X"].as_f64().value() * start.xy();
        // Does by hand what the engine does with a component: scale, then turn by the yaw, then
        // move. Taken back to the stage, the start must lie 7 m outside the 3 m border, on either
        // side.
        const Vec2 moved = location.xy() + std::cos(yaw) * scaled + std::sin(yaw) * left_of(scaled);
        EXPECT_NEAR(std::abs(placement.to_stage_point(moved).y), 3 + 7, 1e-6);
    }
    EXPECT_EQ(report.planes_parked, parked);
    // Each of the host's 160 planes is either placed or parked, so none is lost.
    EXPECT_EQ(report.planes_placed, 160 - parked);
    // Keeps the test from passing with nearly all planes parked, when the loop would have checked
    // hardly any position.
    EXPECT_GT(report.planes_placed, 100);
}

TEST_F(GameCell, TheStartRingGoesToTheReplayCamerasAndTheTriggerGetsTheFinishRing) {
    edit();
    const char* ring = "BC_ReplayCamerasActor_C_2.MeshComponent";
    const auto finish_ring = EndsWith("BC_EndSequenceTrigger_C_1.MeshComponent");
    EXPECT_THAT(std::string(properties("BC_StartSequenceTrigger_C_1")["MeshComponent"].as_string().value()),
                finish_ring);
    // Changing the property is not enough: the trigger must wait for the ring it now cites and no
    // longer for the one it gave away.
    EXPECT_THAT(dependencies_of(cell, "BC_StartSequenceTrigger_C_1"),
                AllOf(Contains(finish_ring), Not(Contains(EndsWith(ring)))));
    // The whole list in order: the new owner, the component it is attached to, then the three
    // materials.
    EXPECT_THAT(dependencies_of(cell, ring),
                ElementsAre(EndsWith("BC_ReplayCamerasActor_C_2"), EndsWith(".DefaultSceneRoot"),
                            EndsWith("GravelRoad1"), EndsWith("MatBlend1053"), EndsWith("Roadside1053")));
    EXPECT_EQ(cell.package.export_map[must(cell.find_export(ring))].object_flags, 0x8);

    const Json mesh = properties(ring);
    EXPECT_THAT(std::string(mesh["AttachParent"].as_string().value()), EndsWith(".DefaultSceneRoot"));
    EXPECT_EQ(mesh["bHiddenInGame"], false);
    // The vertices hold game positions themselves, so a location left on the component would shift
    // the mesh.
    EXPECT_FALSE(mesh.contains("RelativeLocation"));
    ASSERT_EQ(mesh["ProcMeshSections"].size(), 1);
    // When the ground comes from tiles, one section remains, 50 m under the road where timing
    // starts.
    EXPECT_LT(gap(mesh["ProcMeshSections"][0]["ProcVertexBuffer"][0]["Position"], {100, 0, road_z - 50}), 1e-3);
}

TEST_F(GameCell, WithoutTilesTheRingShowsTheGround) {
    // Set after the context was built, which reads the ground when the cell is edited.
    ground.road.road = {.positions = {{0, 0, 0}, {8, 0, 0}, {0, 8, 0}, {8, 8, 0}}, .triangles = {{0, 1, 2}, {1, 3, 2}}};
    ground.road.roadside = {
        .positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, .colours = {0x04030201}, .triangles = {{0, 1, 2}}};
    context.all_sections = true;
    const CellEditReport report = edit();
    // The buried section brings 3 vertices and 1 triangle, the roadside 3 and 1, the road 4 and 2:
    // 10 and 4 together.
    EXPECT_EQ(report.mesh_vertices, 10);
    EXPECT_EQ(report.mesh_triangles, 4);

    const Json mesh = properties("BC_ReplayCamerasActor_C_2.MeshComponent");
    EXPECT_THAT(mesh["OverrideMaterials"].text(),
                AllOf(StartsWith("[null,"), HasSubstr("Roadside1053\","), EndsWith("Road1\"]")));
    const Json& sections = mesh["ProcMeshSections"];
    // Red is the lowest byte of the packed colour: 0x04030201 gives 1, 2, 3 and an alpha of 4.
    EXPECT_EQ(sections[1]["ProcVertexBuffer"][0]["Color"], json(R"({"R": 1, "G": 2, "B": 3, "A": 4})"));
    EXPECT_EQ(sections[2]["ProcVertexBuffer"][3]["Color"], json(R"({"R": 0, "G": 128, "B": 0, "A": 10})"));
    EXPECT_EQ(sections[2]["ProcIndexBuffer"], json("[0, 1, 2, 1, 3, 2]"));
    // Extents are half sizes in centimetres. The ground triangles lie at height 0 and the buried
    // section at road_z - 50, so the box spans the difference between them.
    EXPECT_NEAR(mesh["LocalBounds"]["BoxExtent"]["Z"].as_f64().value(), 100 * (road_z - 50) / 2, 1e-6);
}

TEST_F(GameCell, RefusesACellThatIsNotAsExpected) {
    const char* trigger = "BC_StartSequenceTrigger_C_1";
    const char* ring = "BC_StartSequenceTrigger_C_1.MeshComponent";
    // Returns an alteration that removes one property, to be applied to a package later; the names
    // are captured by value because the closure outlives this call.
    const auto without = [](const char* suffix, const char* key) {
        return [=](Package& package) { export_named(package, suffix).properties.remove(key); };
    };
    const auto depending = [](const char* suffix, const char* other) {
        return [=](Package& package) {
            const std::string path = package.object(export_named(package, other).name);
            // Replaces the whole list, so the dependencies that the export had are gone as well.
            export_named(package, suffix).dependencies = {{uasset::DependencyKind::SerializeBeforeSerialize, path}};
        };
    };
    const std::pair<std::function<void(Package&)>, const char*> cases[] = {
        {without(".CenterSpline", "SplineCurves"), "cellule de jeu invalide : CenterSpline sans SplineCurves"},
        {[](Package& package) {
             export_named(package, ".CenterSpline").properties.entry("SplineCurves").remove("ReparamTable");
         },
         "table de reparamétrage vide"},
        {[](Package& package) {
             export_named(package, ".CenterSpline").properties.entry("SplineCurves").remove("Position");
         },
         "spline centrale de l'hôte vide"},
        {without("RaceSector_2.Trigger", "RelativeLocation"), "PersistentLevel.RaceSector_2.Trigger sans position"},
        {without(".SceneComp", "RelativeLocation"), "BC_CompleStartTargetPoint_C.SceneComp sans position"},
        {[](Package& package) {
             // With the same properties both triggers stand at the same place, which leaves no
             // distance between start and finish.
             export_named(package, "EndSequenceTrigger_C_1.BoxComponent").properties =
                 export_named(package, "StartSequenceTrigger_C_1.BoxComponent").properties;
         },
         "repères invalide : déclencheurs de départ et d'arrivée confondus"},
        {without("SplineMeshComponent_17", "SplineParams"), "SplineMeshComponent_17 : SplineParams illisibles"},
        {without(trigger, "MeshComponent"), "le déclencheur de départ ne cite pas son anneau"},
        {depending(trigger, "EndSequenceTrigger_C_1.MeshComponent"),
         "le déclencheur dépend déjà de l'anneau d'arrivée"},
        {depending(ring, trigger), "dépendances du maillage inattendues : (2, 1)"},
        {[=](Package& package) { std::swap(export_named(package, ring), package.exports.front()); },
         "ordre de chargement : propriétaire ("},
        {[](Package& package) { export_named(package, "BC_ReplayCamerasActor_C_2").type = "Actor"; },
         "pas de BC_ReplayCamerasActor_C"},
    };
    for (const auto& [alter, error] : cases) {
        // Starts again from an unaltered cell, so each error comes from its own alteration.
        Package package = host_cell();
        alter(package);
        EXPECT_THAT(error_of(try_edit(package)), HasSubstr(error));
    }
}

TEST_F(GameCell, RefusesMetadataPointsThatAreNotStructs) {
    // The same bytes, read by mappings in which the points of a float curve are plain numbers.
    Package package = host_cell();
    export_named(package, ".Metadata").properties = json(R"({"Speed": {"Points": [{"InVal": 1.0}]}})");
    // A copy, since the schema of the shared game serves the other tests too.
    uasset::Schema schema = host_game().schema;
    uasset::StructSchema curve = schema.structs.at("InterpCurveFloat");
    curve.name = "CurveOfNumbers";
    // Borrowed from the collider's first property, which is an array of plain numbers.
    curve.props.front().prop_type = schema.structs.at("BakedMeshCollider").props.front().prop_type;
    schema.add_struct(curve);
    // Only the first metadata curve is pointed at the new struct. InterpCurveFloat keeps its
    // layout, so whatever else uses it is read as before.
    schema.structs.at("IdealLineMetadata").props.front().prop_type = uasset::PropType::structure(curve.name);
    EXPECT_EQ(error_of(edit_game_cell(host_game().index, schema, cooked(package), context)),
              "cellule de jeu invalide : Speed : point de métadonnées illisible");
}

}  // namespace
}  // namespace marl::stage
