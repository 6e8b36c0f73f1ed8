/*
 * Checks how a ground mesh becomes colliders and how these enter the host's baked collision data.
 * The first tests give hand-made triangles to collision_materials and look at grouping, axis order
 * and the size limit. The others read the baked data of the generated game: one replaces its
 * collision, writes the properties into the asset and reads them back, the other damages a copy in
 * one place per case and expects an error. Reading the host's collision comes before replacing it,
 * which needs the summary.
 */
#include <gmock/gmock.h>

#include "marl-stage/level/baked.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;

// Adds a right triangle with legs of 1 m at height 5, its third corner lifted by `rise`. A rise of
// 2 slopes at about 63°, one of 1.7 at about 60°; the steepness from which open ground counts as
// rock lies between them.
void add_triangle(GroundGrid& ground, Vec2 at, SurfaceClass surface, double rise = 0) {
    const auto first = static_cast<uint32_t>(ground.mesh.positions.size());
    for (const Vec3 corner : {Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, rise}}) {
        ground.mesh.positions.push_back(Vec3{at.x, at.y, 5} + corner);
    }
    ground.mesh.triangles.push_back({first, first + 1, first + 2});
    // classes[i] belongs to triangles[i], so both lists must grow together.
    ground.classes.push_back(surface);
}

TEST(Colliders, GoByMaterialThenBySquareWithTheHeightSecond) {
    GroundGrid ground;
    add_triangle(ground, {150, 0}, SurfaceClass::OffRoad, 2);   // A cliff in the open,
    add_triangle(ground, {-150, 0}, SurfaceClass::OffRoad, 2);  // and one under trees.
    add_triangle(ground, {150, 0}, SurfaceClass::Paved, 2);
    add_triangle(ground, {150, 0}, SurfaceClass::OffRoad, 1.7);
    add_triangle(ground, {10, 20}, SurfaceClass::Unpaved);
    add_triangle(ground, {-1, 20}, SurfaceClass::Unpaved);
    // Trees 15 m high west of x = 0 and none to the east: the cliff at -150 is covered, the one at
    // 150 is not.
    const auto canopy = standin::raster_of({-200, -50}, {200, 50}, 2, [](double x, double) { return x < 0 ? 15 : 0; });
    const GamePlacement placement{.origin_x = 1000, .z_offset = 300};

    const auto colliders = collision_materials(ground, placement, canopy, std::nullopt);
    using enum PhysicalMaterial;
    // Compares the first vertex and leaves the other two open. Indices 0, 1, 2 show that each
    // collider numbers its own vertices from zero.
    const auto collider = [](PhysicalMaterial material, Vec3f first) {
        return FieldsAre(ElementsAre(first, _, _), ElementsAre(Triangle{0, 1, 2}), material);
    };
    // With no yaw, stage y runs along the game's x and stage x along its y. The point (10, 20, 5)
    // thus gives 10 + 20 = 30 (the origin is 1000 cm), a height of 5 + 300 = 305, and 10. The two
    // gravel triangles come out in the reverse of the order they were added in, since squares are
    // sorted too.
    EXPECT_THAT(colliders, ElementsAre(collider(Gravel, {30, 305, -1}), collider(Gravel, {30, 305, 10}),
                                       collider(Grass, {10, 305, -150}), collider(Grass, {10, 305, 150}),
                                       collider(Tarmac, {10, 305, 150}), collider(Rock, {10, 305, 150})));
    EXPECT_THAT(missing_physical_materials(colliders), ElementsAre(EndsWith("TarmacSmooth"), EndsWith("WallRock")));
    // The first four are gravel and grass, for which nothing is missing.
    EXPECT_THAT(missing_physical_materials(std::span(colliders).first(4)), IsEmpty());

    FacingCounts facing;
    for (const MeshCollider& each : colliders) facing.add(each);
    // All six were wound alike on the ground, so they must still fall in the same count after the
    // change of axes.
    EXPECT_THAT(facing, FieldsAre(6, 0));
}

TEST(Colliders, HoldTwentyThousandTrianglesAtMostEachWithItsOwnVertices) {
    GroundGrid ground;
    add_triangle(ground, {0, 0}, SurfaceClass::Unpaved);
    // Copies of one triangle that share three vertices: each collider needs just those 3, however
    // many triangles it holds.
    ground.mesh.triangles.resize(45'000, ground.mesh.triangles.front());
    ground.classes.resize(45'000, SurfaceClass::Unpaved);
    const auto of = [](size_t triangles) { return FieldsAre(SizeIs(3), SizeIs(triangles), _); };
    EXPECT_THAT(collision_materials(ground, {}, std::nullopt, std::nullopt),
                ElementsAre(of(20'000), of(20'000), of(5000)));
}

const MeshCollider patch{{{1, 330, 2}, {1, 330, 3}, {2, 330, 3}}, {{0, 1, 2}}, PhysicalMaterial::Grass};

TEST(BakedData, SquashesEveryHostColliderAndAppendsOurs) {
    HostGame& game = host_game();
    auto asset = game.open(game.package(HOST_LEVEL.baked_data));
    auto baked = must(read_baked_data(asset, game.schema));
    ASSERT_TRUE(baked.props.properties["BakedMeshCollisionData"][0]["Positions"].is_array());
    // The host stores positions in two forms, a plain array and a raw blob. These assertions make
    // sure that the squashing below meets both.
    ASSERT_TRUE(baked.props.properties["BakedMeshCollisionData"][1]["Positions"].contains("$blob"));

    const auto summary = must(replace_collision(baked, must(read_host_collision(baked)), std::array{patch, patch}));
    EXPECT_THAT(summary, FieldsAre(12, 5, 2, 0, 6, 2));
    must(asset.write_properties(game.schema, baked.export_index, baked.props));
    const Json written = game.properties(asset, "BakedDataContainer_0");

    const Json& meshes = written["BakedMeshCollisionData"];
    // Heights are scaled into a band of 12 m from 306 m. Patch 0 starts at 306, patch 11 at 306 +
    // 1320 / 110.75, about 317.9; vertex 15 of that patch, whose height is at index 46, reaches
    // the top at 318.
    for (size_t i = 0; i < 12; ++i) {
        // Patch i starts 10·i m up a range of 110.75 m.
        EXPECT_NEAR(meshes[i]["Positions"][1].as_f64().value(), 306 + 12 * 10 * i / 110.75, 1e-4) << i;
        // Squashing changes heights and leaves the plan position alone.
        EXPECT_EQ(meshes[i]["Positions"][0], 2460.0 + 100 * i);
    }
    EXPECT_EQ(meshes[11]["Positions"][46], 318.0);
    EXPECT_EQ(meshes[13],
              json(R"({"Positions": [1.0, 330.0, 2.0, 1.0, 330.0, 3.0, 2.0, 330.0, 3.0], "Indices": [0, 1, 2],
        "PhysMaterial": "/Game/Data/Gameplay/PhysicalMaterials/PM_SurfaceGrassWales.PM_SurfaceGrassWales",
        "bDoubleSided": false})"));
    // Ours follow the host's 12 colliders, so their stride starts at index 12 and counts 2.
    EXPECT_EQ(written["DataLayerToMeshCollisionDataIndices"]["None"]["Values"][1],
              json(R"({"Index": 12, "CollidersNum": 2})"));

    const Json& shapes = written["BakedSimpleCollisionData"];
    EXPECT_EQ(shapes[0]["Boxes"][0]["Center"]["Z"], 31'600.0);
    EXPECT_EQ(shapes[1]["Spheres"][0]["Center"]["Z"], 25'000.0);
}

TEST(BakedData, RefusesAHostOrAColliderThatWillNotDo) {
    const auto host =
        must(read_baked_data(host_game().open(host_game().package(HOST_LEVEL.baked_data)), host_game().schema));
    const auto error_with = [&](const char* key, const char* value, const MeshCollider& collider = patch) {
        // Each case damages a fresh copy, so that no damage carries over to the next.
        BakedData baked = host;
        baked.props.properties.remove(key);
        if (value) baked.props.properties.set(key, json(value));
        const auto summary = read_host_collision(baked);
        // Some faults show when the host's collision is read, others when it is replaced; the
        // error comes from whichever step fails first.
        return summary ? error_of(replace_collision(baked, *summary, std::array{collider})) : error_of(summary);
    };
    const char* meshes = "BakedMeshCollisionData";
    const char* strides = "DataLayerToMeshCollisionDataIndices";
    EXPECT_EQ(error_with(meshes, nullptr), "BakedData invalide : BakedMeshCollisionData absent");
    EXPECT_THAT(error_with(meshes, R"([{"Positions": {"$blob": 99}}])"), EndsWith("tableau brut absent"));
    EXPECT_THAT(error_with(meshes, "[{},{},{},{},{},{},{},{},{},{}]"), EndsWith("moins de 11 colliders dans l'hôte"));
    EXPECT_THAT(error_with(strides, nullptr), EndsWith("strides absents"));
    EXPECT_THAT(error_with(strides, "{}"), EndsWith("pas de stride None"));
    EXPECT_THAT(error_with(strides, R"({"None": {}})"), EndsWith("stride None sans Values"));
    // One vertex more than 20,000 triangles can use when none is shared.
    EXPECT_THAT(error_with("", nullptr, {.positions = std::vector<Vec3f>(60'001)}),
                EndsWith("collider de 60001 sommets, 0 indices"));
}

}  // namespace
}  // namespace marl::stage
