// The furniture and the people of a built stage, read back from its container as the game would place them.

#include <gmock/gmock.h>

#include <set>

#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/race/cells/spawner.hpp"
#include "marl-stage/race/crowd/wardrobe.hpp"
#include "marl-stage/side_files.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "standin/checker/checker.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace testing;
using namespace test;
using uasset::Asset;

// A value that does not read as a vector gives zero, so a bad position shows as a point at the
// origin and not as an error.
Vec3 vector_of(const Json& value) { return uasset::vector_from_json(value).value_or(Vec3{}); }

/// A straight, flat road along the x axis, 6 m wide.
struct BuiltStage {
    // The members are initialised in this order and the later ones need the earlier: the axis is
    // built from the route, and the container lies in the game's folder. Each stage has its own
    // game, because the constructor adds a container to its index.
    HostGame game;
    Route route = standin::straight_route(1100);
    Axis axis = Axis::build(route);
    StageReport report;
    Path utoc = game.folder / "brix_s_col_P.utoc";

    explicit BuiltStage(std::span<const retouche::Retouche> edits = {}) {
        // The edits are applied to the route here, before the run, which writes the container that
        // is opened next.
        report = must(run_stage(game.folder.path(),
                                {game.index, game.schema, "Col", route, must(apply_route_edits(route, edits))}));
        // From here on the index holds the stage's packages beside the game's, so `cells` can open
        // them by path like those of the game.
        game.index.add_container(must(iostore::Container::open(utoc)));
    }

    /// The cells of one kind that the level streams in.
    std::vector<Asset> cells(std::string_view word) {
        const std::string level_path = stage_level_path("Col");
        const Asset level = must(open_game_package(game.index, game.schema, level_path));
        std::vector<Asset> found;
        // The cells are reached through the level's streaming objects and not by listing the
        // container, so one that was written but is not streamed stays out. The word `Foule` picks
        // `ColFoule1x0` and its like. A streamed cell whose package cannot be opened ends the test
        // in `must`.
        for (const size_t cell : level.exports_of_class("WorldPartitionRuntimeLevelStreamingCell")) {
            const std::string_view name = uasset::short_name(level.export_paths[cell]);
            if (!name.starts_with(format("Col{}", word))) continue;
            found.push_back(must(open_game_package(game.index, game.schema, cell_path(level_path, name))));
        }
        return found;
    }

    uasset::ExportProps read(const Asset& cell, size_t index) const {
        return must(cell.read_properties(game.schema, index));
    }

    /// The properties of an object that `owner` refers to, which must belong to the same actor.
    Json referred(const Asset& cell, size_t actor, const Json& reference) const {
        // The path without its last part must be the actor's own, which catches a copied actor
        // whose reference still leads to a component of another.
        EXPECT_EQ(owner_path(reference.as_string().value()), cell.export_paths[actor]);
        return read(cell, export_at(cell, *reference.as_string()).value()).properties;
    }

    /// In stage metres, with the height above the ground.
    Vec3 on_stage(Vec3 game_point) const {
        const GamePlacement& placement = report.fit.placement;
        const Vec2 point = placement.to_stage_point(game_point.xy());
        // The ground's height goes through the placement as well, so its vertical shift cancels
        // out. The difference is in centimetres: a point 66 above the ground gives 0.66. The point
        // must lie where the terrain has a height.
        const double ground = ground_height(axis, route.terrain, point.x, point.y).value();
        return at_height(point, (game_point.z - placement.to_game_point(at_height(point, ground)).z) / 100);
    }
};

BuiltStage& plain_stage() {
    // Built at the first call and then shared, so a test must leave it as it found it. One that
    // needs edits makes its own `BuiltStage`.
    static BuiltStage stage;
    return stage;
}

struct SeenPiece {
    std::string mesh;
    Json materials;
    Vec3 origin;
    // Left is the larger y. The span starts inside out, so the first corner sets both ends: `left`
    // grows by maximum and `right` shrinks by minimum.
    double left = -infinity;  ///< the span of its box across the road
    double right = infinity;
};

std::vector<SeenPiece> furniture_of(BuiltStage& stage) {
    std::vector<SeenPiece> pieces;
    for (const Asset& cell : stage.cells("Depart")) {
        const Vec3 root = vector_of(stage.game.properties(cell, "RootComponent0")["RelativeLocation"]);
        for (const size_t component : cell.exports_of_class("HierarchicalInstancedStaticMeshComponent")) {
            const auto [properties, native, blobs] = stage.read(cell, component);
            const Json& bounds = properties["CacheMeshExtendedBounds"];
            const Vec3 middle = vector_of(bounds["Origin"]);
            const Vec3 half = vector_of(bounds["BoxExtent"]);
            // The component's native bytes hold the number of instances at 32 and the instances
            // from 36 on. Each is a matrix of 128 bytes in four rows of 32, of which rows 0 and 1
            // are the mesh's x and y axes and row 3 its position. For the second instance, row 3
            // starts at 36 + 128 + 96 = 260.
            for (size_t i = 0; i < load<uint32_t>(&native[32]); ++i) {
                const auto row = [&](size_t number) { return load<Vec3>(&native[36 + 128 * i + 32 * number]); };
                SeenPiece piece{std::string(uasset::short_name(*properties["StaticMesh"].as_string())),
                                properties["OverrideMaterials"], stage.on_stage(root + row(3))};
                // The corners of the mesh's box go through the instance's axes, so a turned piece
                // gets its true span across the road. The height axis is left out, which suits
                // upright pieces, and the root adds its position without any turn.
                for (const double x : {middle.x - half.x, middle.x + half.x}) {
                    for (const double y : {middle.y - half.y, middle.y + half.y}) {
                        const double across = stage.on_stage(root + row(3) + row(0) * x + row(1) * y).y;
                        piece.left = max_of(piece.left, across);
                        piece.right = min_of(piece.right, across);
                    }
                }
                pieces.push_back(std::move(piece));
            }
        }
    }
    return pieces;
}

TEST(BuiltRace, PassesTheChecker) {
    const BuiltStage& stage = plain_stage();
    // The checker gets the paths of the files and not the index that the other tests read through,
    // so it sees what was really written.
    EXPECT_THAT(must(standin::check_stage(stage.game.installed.paks, stage.game.installed.usmap, stage.utoc)).faults,
                IsEmpty());
}

TEST(BuiltRace, GantriesSpanTheRoadAndAllElseStandsBesideIt) {
    const std::vector<SeenPiece> pieces = furniture_of(plain_stage());
    EXPECT_THAT(pieces, SizeIs(plain_stage().report.start_finish.pieces));
    EXPECT_THAT(plain_stage().report.start_finish.notes, IsEmpty());
    EXPECT_EQ(plain_stage().report.physics->trunks, 3 * 2 + 14 * 3);

    // Sorted, so the order of the cells does not matter, and a gantry placed twice would still
    // show.
    std::multiset<double> gantries;
    for (const SeenPiece& piece : pieces) {
        SCOPED_TRACE(format("{} at {:.0f} m", piece.mesh, piece.origin.x));
        // Holds both ways: a gantry must wear this material, and no other piece may.
        EXPECT_EQ(piece.materials.text().contains("MI_RallyGantryMarl"), piece.mesh.contains("Gantry"));
        if (piece.mesh == "SM_RallyGantry7m") {
            gantries.insert(piece.origin.x);
            // The box reaches 4.5 m to both sides, which is 1.5 m past each edge of the road.
            EXPECT_NEAR(piece.left, 4.5, 0.01);
            EXPECT_NEAR(piece.right, -4.5, 0.01);
            continue;
        }
        // As left is the larger y, a right end above 3.1 puts the whole box on the left, and a
        // left end below -3.1 puts it on the right. Either way it keeps 10 cm from the road's edge
        // at 3 m.
        EXPECT_TRUE(piece.right > 3.1 || piece.left < -3.1);
        // The laptop stands 0.58 to 0.74 m above the ground. The other pieces stand on it or up to
        // 16 cm in it, never above.
        EXPECT_NEAR(piece.origin.z, piece.mesh == "SM_LaptopA" ? 0.66 : -0.08, 0.08);
    }
    EXPECT_THAT(gantries, Pointwise(DoubleNear(0.01), {110.0, 910.0, 1004.0}));
}

/// Checks that the level lists every actor once and that each has its own identifier.
void expect_distinct_actors(const BuiltStage& stage, const Asset& cell, std::set<Bytes>& identifiers) {
    const auto [level, list, blobs] = stage.read(cell, cell.exports_of_class("Level").at(0));
    // The cell must name the streaming object of the level that loads it, whose name ends with the
    // last part of the cell's own path.
    EXPECT_THAT(level["WorldPartitionRuntimeCell"].as_string().value(),
                AllOf(StartsWith("/Game/BRIX/Stages/Col/Col.Col:PersistentLevel."),
                      EndsWith(std::string(after_last(cell.package.name, '/')))));
    // The level's native bytes hold the number of actors at 4 and one 32-bit number for each from
    // 8 on.
    const size_t count = load<uint32_t>(&list[4]);
    EXPECT_EQ(count, std::ranges::count_if(cell.class_names, [](const auto& name) { return name.starts_with("BC_"); }));
    // Text that follows the list must still be in its place, after its 4-byte length. With two
    // actors the list ends at 16 and the text starts at 20. A wrong count would shift it.
    EXPECT_EQ(as_text(ByteView(list).subspan(8 + 4 * count + 4, 3)), "Map");
    for (size_t i = 0; i < count; ++i) {
        // The numbers in the list start at 1, so 1 is taken off for the index of the export. The
        // identifier is the 16 bytes that end 16 bytes before the actor's end. An actor listed
        // twice would bring the same identifier again and fail too.
        const Bytes native = stage.read(cell, load<uint32_t>(&list[8 + 4 * i]) - 1).trailing;
        EXPECT_TRUE(identifiers.emplace(native.end() - 32, native.end() - 16).second);
    }
}

TEST(BuiltRace, PeopleStandOnTheGroundAndKeepTheirDistances) {
    BuiltStage& stage = plain_stage();
    // Kept over the cells of the crowd and of the marshals, so an identifier must be unique in the
    // whole stage and not just in its cell.
    std::set<Bytes> identifiers;
    std::set<std::string> tags;
    std::vector<std::pair<Vec3, size_t>> people;  // each with the number of its group
    size_t groups = 0;

    for (const Asset& cell : stage.cells("Foule")) {
        expect_distinct_actors(stage, cell, identifiers);
        const std::vector<size_t> sounds = cell.exports_of_class(crowd_sound_class);
        // The sounds go in step with the spawners: the first sound of a cell belongs to its first
        // spawner, and so on. The iterator moves on once in each round, where the voice is read.
        auto sound_actor = sounds.begin();
        for (const size_t actor : cell.exports_of_class(crowd_spawner_class)) {
            const Json spawner = stage.read(cell, actor).properties;
            const Json sound = stage.read(cell, *sound_actor).properties;
            const Json root = stage.referred(cell, actor, spawner["RootComponent"]);
            EXPECT_EQ(stage.referred(cell, actor, spawner["Runtime"])["AttachParent"], spawner["RootComponent"]);
            const Vec3 voice =
                vector_of(stage.referred(cell, *sound_actor++, sound["AudioComponent"])["RelativeLocation"]);
            // The voice comes from about head height of the crowd, 0.8 to 1.2 m above the ground.
            EXPECT_NEAR(stage.on_stage(voice).z, 1, 0.2);
            EXPECT_EQ(sound["GroupSize"].as_u64(), spawner["BakedSpawnData"]["Elements"].size());
            // The text of the list adds a bracket and a quote at both ends, 4 characters, to a tag
            // of 44.
            EXPECT_THAT(spawner["Tags"].text(), AllOf(StartsWith("[\"CrowdSystemSpawnerPCG_"), SizeIs(44 + 4)));
            tags.insert(spawner["Tags"].text());

            // A root without a yaw is not turned, so it counts as 0.
            const Vec2 along = direction_at(to_radians(root["RelativeRotation"]["Yaw"].as_f64().value_or(0)));
            const Vec3 origin = vector_of(root["RelativeLocation"]);
            const double side = stage.on_stage(origin).y;
            // The group's own y must point at the road. One metre that way brings a group at 8 m
            // to 7 m, and one at -8 m to -7 m.
            EXPECT_NEAR(stage.on_stage(origin + at_height(left_of(along) * 100, 0)).y, side - std::copysign(1, side),
                        0.01);
            for (const Json& element : spawner["BakedSpawnData"]["Elements"].items()) {
                const Vec3 local = vector_of(element["Transform"]["Translation"]);
                // A member's position is relative to the group: x along its direction and y to the
                // left of it, from the root's position.
                const Vec3 point = origin + at_height(along * local.x + left_of(along) * local.y, local.z);
                const Vec3 off_centre = point - vector_of(sound["OrientedBox"]["Center"]);
                // The sound's box must cover the members along the group's length, with 0.01 cm
                // for rounding. The centre and the extents are in game units.
                EXPECT_LE(std::abs(dot(off_centre.xy(), along)), vector_of(sound["OrientedBox"]["Extents"]).x + 0.01);
                people.emplace_back(stage.on_stage(point), groups);
            }
            ++groups;
        }
    }
    // Compared before the marshals join the same list, as the report counts them apart.
    EXPECT_THAT(people, SizeIs(AllOf(stage.report.crowd.people, Gt(100))));
    // The set drops repeated tags, so this also shows that no two groups share one.
    EXPECT_THAT(tags, SizeIs(stage.report.crowd.groups));

    std::multiset<std::string> marshals;
    for (const Asset& cell : stage.cells("Comm")) {
        expect_distinct_actors(stage, cell, identifiers);
        for (const size_t actor : cell.exports_of_class("BC_Marshal_C")) {
            const Json marshal = stage.read(cell, actor).properties;
            EXPECT_EQ(stage.referred(cell, actor, marshal["Worn"][0])["AttachParent"], marshal["RootComponent"]);
            const Vec3 point = vector_of(stage.referred(cell, actor, marshal["RootComponent"])["RelativeLocation"]);
            // Each marshal is a group of its own, so the distances below hold between marshals
            // too.
            people.emplace_back(stage.on_stage(point), groups++);
            // A marshal with another animation counts as `Alternate` whatever it wears, so the
            // outfits below are counted among the others.
            marshals.emplace(marshal.contains("AnimationVariant") ? "Alternate" : *marshal["Outfit"].as_string());
        }
    }
    EXPECT_THAT(marshals, AllOf(SizeIs(stage.report.crowd.marshals), Contains("Orange").Times(Ge(3)),
                                Contains("Yellow").Times(Ge(3))));

    const std::vector<SeenPiece> pieces = furniture_of(stage);
    for (const auto& [person, group] : people) {
        // People stand more than 1.69 m from the road's edge at 3 m, with their feet about 2 to 8
        // cm in the ground.
        EXPECT_THAT(person, FieldsAre(_, AnyOf(Gt(4.69), Lt(-4.69)), DoubleNear(-0.05, 0.031)));
        double nearest = infinity;
        for (const auto& [other, other_group] : people) {
            // Members of one group may stand closer, since their formation sets the distances.
            // Between groups the 0.2 m taken off make the limit 0.75 m, while it stays 0.55 m from
            // the origin of a piece of furniture.
            if (other_group != group) nearest = min_of(nearest, length((other - person).xy()) - 0.2);
        }
        for (const SeenPiece& piece : pieces) nearest = min_of(nearest, length((piece.origin - person).xy()));
        EXPECT_GT(nearest, 0.55);
    }
}

TEST(BuiltRace, FollowsTheMarkerAndObjectEdits) {
    // 0.001° of longitude is 78.7 m here, and 0.0001° of latitude 11.1 m.
    const auto list = must(retouche::parse_retouches(R"({"format": "brix-retouches/1", "retouches": [
        {"id": "a", "type": "repere", "quoi": "depart", "pos": [45.0, 4.002]},
        {"id": "b", "type": "objet", "action": "ajouter", "modele": "cone", "pos": [45.0, 4.005], "angle": 90},
        {"id": "c", "type": "objet", "action": "deplacer", "modele": "cone", "de": [45.0, 4.005],
         "vers": [45.0001, 4.006], "angle": 45},
        {"id": "d", "type": "objet", "action": "retirer", "modele": "portique", "pos": [45.0, 4.01156]}]})"));
    // The edits change the route, so the shared stage cannot serve here.
    BuiltStage stage(list.retouches);
    // The move and the removal go by name, so nothing counts as removed.
    EXPECT_THAT(stage.report.edit_effects, FieldsAre(IsEmpty(), 0, 0, 2, 0));

    std::multiset<double> gantries;
    std::multiset<double> cones;
    for (const SeenPiece& piece : furniture_of(stage)) {
        if (piece.mesh == "SM_RallyGantry7m") gantries.insert(piece.origin.x);
        if (piece.mesh == "SM_TrafficConeA") cones.insert(piece.origin.x);
    }
    // The start moves to 4.002°, which is 2 × 78.7 = 157.4 m, and takes its gantry along. The
    // removal at 4.01156° is 909.8 m along, so it hits the gantry at 910 m. The one at 1004 m
    // stays.
    EXPECT_THAT(gantries, Pointwise(DoubleNear(0.1), {157.4, 1004.0}));
    // The added cone is seen at 4.006°, 6 × 78.7 = 472 m, and not at 4.005° where it was first
    // put. The two at 950 m belong to the stage itself.
    EXPECT_THAT(cones, Pointwise(DoubleNear(0.1), {472.3, 950.0, 950.0}));

    const auto objects_file = [&](std::optional<RouteOrigin> origin) {
        // The side files are written as a set and take their places when the set is switched, so
        // `objets.json` can be read only after that. A second call replaces the files of the
        // first.
        SetReplacement replacement =
            must(begin_replacement(stage.game.folder.path(), {"cote", side_file_members(), {"objets.json"}}));
        must(write_side_files(replacement, stage.report, origin));
        must(std::move(replacement).switch_set());
        return json(must(read_text_file(stage.game.folder / "objets.json")));
    };
    const Json side_file = objects_file(stage.route.origin);
    // Both places of the start are kept: the one chosen by the edit, and the 110 m it has without
    // it.
    EXPECT_NEAR(side_file["reperes"]["depart"].as_f64().value(), 157.4, 0.1);
    EXPECT_NEAR(side_file["reperes_defaut"]["depart"].as_f64().value(), 110, 0.1);
    EXPECT_EQ(side_file["base"][0].text(), R"({"modele":"portique","pos":[45.0,4.002],"z":100.3,"angle":270.0})");
    EXPECT_THAT(side_file["objets"].items().back().text(),
                AllOf(StartsWith(R"({"modele":"cone","pos":[45.0001,4.006],"z":)"), EndsWith(R"("angle":45.0})")));
    // Degrees can be worked out only from the route's origin. Without one the object is still
    // listed, with no position.
    EXPECT_THAT(objects_file(std::nullopt)["objets"][0].text(), HasSubstr(R"("pos":null)"));
}

}  // namespace
}  // namespace marl::stage
