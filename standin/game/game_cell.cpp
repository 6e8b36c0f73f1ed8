/*
 * Builds the level cell of a straight road, with its route, sectors, triggers, cameras and respawn
 * walls, and adds the two ground materials. Places are given as metres along, beside and above the
 * road; on_road turns them into world coordinates in centimetres, and transform and spline wrap
 * these as properties. The add_ functions append exports to one Package, which add_game_cell hands
 * to the game when it is complete. Objects refer to each other by their path in the level, so a
 * component may be added before its actor.
 */
#include "marl-base/math.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"

namespace standin {
namespace {

using uasset::vector_to_json;

constexpr const char* ground_materials[] = {
    "/Game/Environments/WalesS4HafrenSouth/TerrainMaterialInstances/MI_Terrain9MatBlend1053",
    "/Game/Environments/WalesS4HafrenSouth/GravelMaterialInstances/MI_HafrenSouthGravelRoadside1053",
};

// The host's road is straight and level.
constexpr double road_length_m = 2000;
// A spline has a point at each multiple of this, so a length that is no multiple of it would end
// short. 2000 m gives five points, 1000 m gives three.
constexpr double spline_step_m = 500;
constexpr Vec3 road_start{246'000, 56'500, 41'000};
// A unit vector, as 0.64 + 0.36 = 1. If its length were not 1, every distance along the road would
// be scaled.
constexpr Vec3 ahead{0.8, 0.6, 0};
// At right angles to `ahead`: -0.48 + 0.48 = 0. Turning the road means changing both.
constexpr Vec3 to_the_right{-0.6, 0.8, 0};

// Two walls start at each place, so the 80 pairs are 2000 / 80 = 25 m apart.
constexpr size_t respawn_plane_count = 160;
constexpr uint32_t default_subobject_flags = 0x40008;

// A negative `right_m` is to the left. on_road(120, 0, 2) adds 100 * (96, 72, 2) to the start and
// gives (255600, 63700, 41200).
Vec3 on_road(double distance_m, double right_m = 0, double up_m = 0) {
    return road_start + 100 * (distance_m * ahead + right_m * to_the_right + Vec3{0, 0, up_m});
}

/// A place beside the road, turned from its direction.
Json transform(Vec3 location, double turn_deg = 0, double pitch_deg = 0) {
    // The road itself has a yaw of about 36.87 degrees. The replayed turn of -150 for the camera
    // after the race makes that -113.13.
    const double yaw = to_degrees(std::atan2(ahead.y, ahead.x)) + turn_deg;
    return Json::object({{"RelativeLocation", vector_to_json(location)},
                         {"RelativeRotation", uasset::rotator_to_json(pitch_deg, yaw, 0)}});
}

Json float_point(double key, double value) {
    return Json::object({{"InVal", key}, {"OutVal", value}, {"InterpMode", "CIM_Linear"}});
}

Json spline(double right_m, double length_m = road_length_m) {
    Json curves = Json::object({{"Version", 3}});
    // The tangent equals the step from one point to the next, (40000, 30000, 0), which keeps the
    // curve straight and its speed even.
    const Json tangent = vector_to_json(100 * spline_step_m * ahead);
    for (double key = 0; key * spline_step_m <= length_m; ++key) {
        curves.entry("Position")
            .entry("Points")
            .push(Json::object({{"InVal", key},
                                {"OutVal", vector_to_json(on_road(key * spline_step_m, right_m))},
                                {"ArriveTangent", tangent},
                                {"LeaveTangent", tangent},
                                {"InterpMode", "CIM_CurveAuto"}}));
        // Maps a distance in centimetres to the key of a point: 100000, which is 1000 m, gives key
        // 2. It must follow `spline_step_m` as the positions do.
        curves.entry("ReparamTable").entry("Points").push(float_point(100 * key * spline_step_m, key));
    }
    return Json::object({{"SplineCurves", curves}});
}

void add_route(Package& cell) {
    const auto add_spline = [&](std::string_view name, Json properties) {
        cell.add({in_level(format("RouteActor_0.{}", name)), "SplineComponent", std::move(properties)});
    };
    // This one lies 40 m to the right and covers half the road, and the contour below is closed
    // but has no points. The centre line proper is the component of the actor, added last.
    add_spline("ShortCenterSpline", spline(40, 1000));
    add_spline("ContourSpline", Json::object({{"bClosedLoop", true}}));
    add_spline("RightBorderSpline", spline(3));
    // The curves differ in length: two speeds, one gear and no handbrake, beside a spline of five
    // points.
    cell.add(
        {in_level("RouteActor_0.IdealSpline.Metadata"), "IdealLineMetadata",
         Json::object({{"Speed", Json::object({{"Points", Json::array({float_point(0, 80), float_point(1, 120)})}})},
                       {"Gear", Json::object({{"Points", Json::array({float_point(0, 2)})}})},
                       {"Handbrake", Json::object({{"Points", Json::array()}})},
                       {"Author", "Recce"}})});
    add_spline("IdealSpline", spline(1));
    add_spline("LeftBorderSpline", spline(-3));
    add_actor(cell, "RouteActor_0", "RouteActor", {"CenterSpline", "SplineComponent", spline(0)},
              Json::object({{"PacenoteTable", asset(host_pacenote_table_path)}}));
}

void add_sectors(Package& cell) {
    // The sectors are added out of order, so the order of the exports does not give their number;
    // `SectorIndex` does.
    for (const auto& [number, distance_m] : {std::pair{1, 1000.0}, {2, 1720.0}, {0, 120.0}}) {
        const std::string name = format("RaceSector_{}", number);
        // The warning box is 60 m before its trigger: at 940, 1660 and 60 m.
        cell.add({in_level(name + ".Warning"), "BoxComponent", transform(on_road(distance_m - 60))});
        add_actor(cell, name, "RaceSector", {"Trigger", "BoxComponent", transform(on_road(distance_m, 0, 2))},
                  Json::object({{"SectorIndex", number}}));
    }
    // This sector has a sphere for a trigger and sets no `SectorIndex`.
    add_actor(cell, "RaceSector_9", "RaceSector", {"Trigger", "SphereComponent", transform(on_road(1950))});
}

/// An actor whose box carries a ring of light.
void add_trigger(Package& cell, const std::string& type, double distance_m) {
    const std::string name = type + "_1";
    const std::string ring = in_level(name + ".MeshComponent");
    // Relative to the box it is attached to: 150 cm above a box that is itself 1.5 m above the
    // road.
    Json properties = transform({0, 0, 150});
    // Names the box by its path; add_actor adds it further down.
    properties.set("AttachParent", cell.object(in_level(name + ".BoxComponent")));
    properties.set("bHiddenInGame", true);
    properties.set("ProcMeshSections", Json::array({Json::object({{"ProcIndexBuffer", Json::array({0, 1, 2})}})}));
    cell.add(
        {.name = ring, .type = "ProceduralMeshComponent", .properties = properties, .flags = default_subobject_flags});
    add_actor(cell, name, type, {"BoxComponent", "BoxComponent", transform(on_road(distance_m, 0, 1.5))},
              Json::object({{"MeshComponent", cell.object(ring)}}));
}

/// Walls of 18 to 33 m along both sides, of which one in eight is bent.
void add_respawn_planes(Package& cell) {
    const std::string root = add_actor(cell, "RespawnPlanes_0", "Actor", {"Root", "SceneComponent"});
    for (size_t i = 0; i < respawn_plane_count; ++i) {
        const size_t pair = i / 2;
        // Both walls of a pair start level with each other: walls 4 and 5 at 2 * 25 = 50 m.
        const double from_m = static_cast<double>(pair) * 2 * road_length_m / respawn_plane_count;
        const double right_m = i % 2 == 0 ? 12 : -12;
        const Vec3 start = on_road(from_m, right_m, -1);
        // The remainder runs from 0 to 15, hence 18 to 33 m. Wall 5 gets 35 % 16 = 3 and is 21 m
        // long. Walls of more than 25 m overlap the next on their side.
        const Vec3 end = on_road(from_m + 18 + static_cast<double>(i * 7 % 16), right_m, -1);
        // Wall 5 and each eighth after it are odd, so they stand on the left and bow towards the
        // road. Opposite changes of 1500 to the two tangents move the middle by 3000 / 8 = 375 cm,
        // from 12 m to 8.25 m off the centre.
        const Vec3 bend = i % 8 == 5 ? 1500 * to_the_right : Vec3{};
        const Json shape = Json::object({{"StartPos", vector_to_json(start)},
                                         {"StartTangent", vector_to_json(end - start + bend)},
                                         {"EndPos", vector_to_json(end)},
                                         {"EndTangent", vector_to_json(end - start - bend)}});
        cell.add({in_level(format("RespawnPlanes_0.SplineMeshComponent_{}", i)), "SplineMeshComponent",
                  Json::object({{"SplineParams", shape}, {"AttachParent", root}})});
    }
    // The same type of component under another actor, without `SplineParams`: the type alone does
    // not make a respawn plane.
    add_actor(cell, "Fence_3", "Actor", {"SplineMeshComponent_0", "SplineMeshComponent"});
}

}  // namespace

void add_game_cell(Game& game) {
    // add_ground_layers looks both of these up by path and gives them a parent, so they must be in
    // the game before it runs.
    for (const char* material : ground_materials) game.add(simple_asset(material, "MaterialInstanceConstant"));

    Package cell = empty_cell(game_cell_name);
    add_trigger(cell, "BC_EndSequenceTrigger_C", 1900);
    add_sectors(cell);
    add_actor(cell, "BC_ReplayCamerasActor_C_2", "BC_ReplayCamerasActor_C", {"DefaultSceneRoot", "SceneComponent"});
    add_respawn_planes(cell);
    // Stands 6 m to the right of the road near its end and looks back across it, tilted 10 degrees
    // down.
    add_actor(cell, "BC_PostRaceCamera_C_0", "BC_PostRaceCamera_C",
              {"SceneComponent", "SceneComponent", transform(on_road(1930, 6, 2.5), -150, -10)});
    add_trigger(cell, "BC_StartSequenceTrigger_C", 100);
    add_route(cell);
    add_actor(
        cell, "BC_CompleStartTargetPoint_C_0", "BC_CompleStartTargetPoint_C",
        {"SceneComp", "SceneComponent", Json::object({{"RelativeLocation", vector_to_json(on_road(80, -0.5, 0.4))}})});
    game.add(std::move(cell));
}

}  // namespace standin
