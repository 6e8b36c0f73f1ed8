/*
 * Makes the cells of the host level that hold spectators and marshals. A cell starts empty, gets
 * its actors, and goes through with_actor_list last, since that lists the actors present at that
 * moment. Most spectators come from add_spawner, which wraps a formation in an actor with a
 * runtime component. Formations are computed from a seed by plain arithmetic, so each run puts the
 * same people in the same places.
 */
#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-uasset/property/value.hpp"
#include "standin/cook/export_writer.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/host.hpp"

namespace standin {
namespace {

using uasset::vector_to_json;

constexpr const char* wardrobe_cells[] = {
    "5OWDW4K89KK8XU0UCXUHKR78W", "3QGF4ZWWA88EGPQ71ZPXHEPTY", "9IEKBVC5GIEL3GJG7C4FDV3A6", "1ST7PZAXEWY3MOFVS77EGSII0",
    "85QPNTH7MY5GY1XH7PS2D44SN", "3TI158QKX9G6FMX19LDVPII51", "A0I1JHQ2458PSST2XD0UTWQ2I", "0QY7AIYF1F7BYQ1BH0V2NX22R",
};

Json at_host_place() { return Json::object({{"RelativeLocation", vector_to_json({318'000, 120'500, 41'200})}}); }

/// Lists the cell's actors in its level, between two other things that a level stores.
Package with_actor_list(Package cell) {
    const std::string level_name = format("{}:PersistentLevel", host_name);
    std::vector<std::string> actors;
    for (const Export& object : cell.exports) {
        // Having a RootComponent is what marks an actor; the runtime component of a spawner has
        // none and stays out of the list.
        if (object.properties.contains("RootComponent")) actors.push_back(cell.object(object.name));
    }
    // The function is kept in the export and runs after this one has returned, so it holds its own
    // copy of the names. The cell must already have its level, as the result of the search is used
    // directly.
    std::ranges::find(cell.exports, level_name, &Export::name)->native = [actors](ExportWriter& out) {
        put_u32(out.bytes, false);  // No object Guid.
        put_count(out.bytes, actors.size());
        for (const std::string& actor : actors) out.put_object(actor);
        put_fstring(out.bytes, "Map");
    };
    return cell;
}

/// Loose rows of five, neither centred nor symmetrical, each spectator turned a little.
Json formation(std::string_view tag, size_t count, size_t seed) {
    Json elements = Json::array();
    for (size_t i = 0; i < count; ++i) {
        // A whole number from -11 to 11: seed 3, spectator 2 and salt 7 give 107 % 23 - 11 = 4.
        // The cast comes before the subtraction, which would wrap below zero if it were unsigned.
        const auto scatter = [&](size_t salt) { return static_cast<double>((seed * 31 + i * salt) % 23) - 11; };
        const size_t column = i % 5;
        const size_t row = i / 5;
        // Spectator 7 stands in column 2 of row 1, at 60 and -50 before the scatter.
        const Vec3 place = {95.0 * static_cast<double>(column) - 130 + scatter(7),
                            40 - 90.0 * static_cast<double>(row) + scatter(13), 8};
        // A quaternion takes half the angle. The turn about Z is 90 degrees, give or take up to
        // 22.
        const double half_turn = to_radians(90 + 2 * scatter(5)) / 2;
        const Json rotation =
            Json::object({{"X", 0.0}, {"Y", 0.0}, {"Z", std::sin(half_turn)}, {"W", std::cos(half_turn)}});
        elements.push(Json::object({
            {"Transform", Json::object({{"Rotation", rotation}, {"Translation", vector_to_json(place)}})},
            {"RepresentationId", format("Spectator_{}", (seed + i) % 9)},
            {"SlopeDegrees", 12.5},
        }));
    }
    return Json::object({{"SetupTag", tag}, {"Elements", elements}});
}

void add_spawner(Package& cell, const std::string& name, Json spawn_data) {
    // Names the root component before add_actor is given it, which works because objects are
    // referred to by name.
    const std::string runtime =
        cell.add({in_level(name + ".Crowd Runtime"), "CrowdRuntimeComponent",
                  Json::object({{"AttachParent", cell.object(in_level(name + ".Root"))}, {"BoundsRadius", 250.0}})});
    add_actor(cell, name, "BC_CrowdSystemSpawnerBakedActor_C", {"Root", "SceneComponent", at_host_place()},
              Json::object({{"Runtime", runtime},
                            {"BakedSpawnData", std::move(spawn_data)},
                            {"Tags", Json::array({"CrowdSystemSpawnerPCG_Host"})},
                            {"CullDistance", 30'000.0}}));
}

/// Formations that are of no use: too many people, nobody, somebody far off, somebody without a look.
void add_unusable_spawners(Package& cell) {
    Json stray = formation("Stray", 3, 0);
    // One person of three is enough to spoil a formation: here the second is moved far along X,
    // and below the third loses its look.
    stray.entry("Elements").items()[1].entry("Transform").entry("Translation").set("X", -3001.0);
    Json faceless = formation("Faceless", 3, 0);
    faceless.entry("Elements").items()[2].remove("RepresentationId");
    add_spawner(cell, "Grandstand", formation("Grandstand", 65, 0));
    add_spawner(cell, "Nobody", formation("Nobody", 0, 0));
    add_spawner(cell, "Stray", std::move(stray));
    add_spawner(cell, "Faceless", std::move(faceless));
}

Package wardrobe_cell(size_t number) {
    Package cell = empty_cell(wardrobe_cells[number]);
    if (number == 1) add_unusable_spawners(cell);
    // Numbers 0 to 7 give 2 to 9 people here and 14 down to 7 in the second crowd. Adding 8 to the
    // second seed keeps the seeds of all sixteen formations apart.
    add_spawner(cell, "Crowd_1", formation("Roadside", 2 + number, number));
    // Cells 0, 3 and 6 get the tag HighResStart, the other five Bank.
    add_spawner(cell, "Crowd_2", formation(number % 3 == 0 ? "HighResStart" : "Bank", 14 - number, number + 8));
    return with_actor_list(std::move(cell));
}

Package crowd_cell() {
    Package cell = empty_cell("0SEKWS6594N5CV2V6D2XLJYYI");
    const std::string sound = "BC_CrowdManagedAmbientSound_C_4";
    // The box reaches 200 to each side of the actor's place in X and Y, and 100 above it.
    add_actor(cell, sound, "BC_CrowdManagedAmbientSound_C", {"AudioComponent", "AudioComponent", at_host_place()},
              Json::object({{"AudioComponent", cell.object(in_level(sound + ".AudioComponent"))},
                            {"Box", box_value({317'800, 120'300, 41'200}, {318'200, 120'700, 41'300})},
                            {"GroupSize", 4},
                            {"Excitement", 0.6}}));
    add_spawner(cell, "BC_CrowdSystemSpawnerBakedActor_C_4", formation("Template", 4, 3));
    return with_actor_list(std::move(cell));
}

Package marshal_cell(std::string_view cell_name, std::string_view outfit) {
    Package cell = empty_cell(cell_name);
    const std::string name = "BC_Marshal_C_12";
    // The body is the component that add_actor places; the vest is attached to it and takes its
    // pose from it.
    const std::string body = cell.object(in_level(name + ".BodySkeletalMesh"));
    const std::string vest = cell.add({in_level(name + ".Vest"), "CrowdSkeletalMeshComponent",
                                       Json::object({{"AttachParent", body}, {"LeaderPoseComponent", body}})});
    add_actor(cell, name, "BC_Marshal_C", {"BodySkeletalMesh", "CrowdSkeletalMeshComponent", at_host_place()},
              Json::object({{"Outfit", outfit},
                            {"Worn", Json::array({vest})},
                            {"AnimationVariant", 2},
                            {"AnimationAttributes", Json::array({"Radio"})}}));
    return with_actor_list(std::move(cell));
}

}  // namespace

void add_crowds(Game& game) {
    // The number picks the cell's name, its head counts and its seeds, so a longer list of names
    // changes more than the number of cells. Above 14 the size of the second crowd would wrap
    // below zero.
    for (size_t number = 0; number < std::size(wardrobe_cells); ++number) game.add(wardrobe_cell(number));
    game.add(crowd_cell());
    game.add(marshal_cell("521HMDMMXEF20NNXFVQ03DMN5", "Orange"));
    game.add(marshal_cell("5GAEXFC53MMZ7RCP72K9M991Y", "Yellow"));
}

}  // namespace standin
