/*
 * Checks how trees get into the host's level: instances are arranged in a cluster tree, stored as
 * the binary tail of a component and hung from a root at their centroid, and trunks get colliders
 * copied from one of the host's. Mesh n goes to the n-th component found in the level, so there
 * must be at least as many components as meshes. Positions are given in stage metres and stored in
 * game centimetres relative to the root.
 */
#include "marl-stage/vegetation/foliage.hpp"

#include <gmock/gmock.h>

#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/vegetation/read_back.hpp"
#include "marl-stage/vegetation/ground_cover_meshes.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-stage/vegetation/trunk_colliders.hpp"
#include "standin/game/host.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::error_of;
using test::json;
using test::must;
using testing::ElementsAre;

// A box of no size, with the given scale as both the smallest and the largest.
ClusterExtent at(Vec3 point, double scale = 1) { return {{point, point}, scale, scale}; }

TEST(ClusterTree, SplitsIntoSixteenAlongTheLongestSide) {
    std::vector<ClusterExtent> row;
    for (int i = 0; i < 17; ++i) row.push_back(at({0, -10.0 * i, i % 2 * 1.0}, 1 + i));
    // A leaf size of 0 works like 1. The root's 17 instances go to 16 children, of which the last
    // gets two and splits again, so there are 1 + 16 + 2 = 19 nodes.
    const ClusterTree tree = build_cluster_tree(row, 0);

    // The row is 160 long in y and 1 in z, so it is sorted by y. Instance 16, at y = -160, comes
    // first.
    EXPECT_THAT(tree.order, ElementsAre(16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0));
    ASSERT_EQ(tree.nodes.size(), 19U);
    // A node's instance numbers are places in tree.order, not in the input, and -1 means that it
    // has no children.
    const auto links = [&](size_t index) {
        const ClusterNode& node = tree.nodes[index];
        return std::array{node.first_instance, node.last_instance, node.first_child, node.last_child};
    };
    EXPECT_THAT(links(0), ElementsAre(0, 16, 1, 16));
    EXPECT_THAT(links(15), ElementsAre(14, 14, -1, -1));
    EXPECT_THAT(links(16), ElementsAre(15, 16, 17, 18));
    // Places 15 and 16 hold instances 1 and 0, at y = -10 and y = 0 with scales 2 and 1.
    EXPECT_EQ(tree.nodes[16].extent.box.min, (Vec3{0, -10, 0}));
    EXPECT_EQ(tree.nodes[16].extent.max_scale, 2);

    EXPECT_EQ(build_cluster_tree(row, 17).nodes.size(), 1U);
    // Points that coincide have no longest side, but the splitting must still end and keep their
    // order.
    EXPECT_THAT(build_cluster_tree(std::vector(3, at({})), 1).order, ElementsAre(0, 1, 2));
}

TEST(HismData, SaysWhatIsWrongWithTheHosts) {
    // The tail of a component without instances: 14 words, or 56 bytes. Word 8 counts the
    // instances, word 11 is the host's own value, which is handed back so that it can be written
    // again, and words 12 and 13 are the size and number of tree nodes.
    const std::vector<int32_t> empty{0, 0, 0, 1, 0, 1, 1, 128, 0, 4, 0, 77, 64, 0};
    EXPECT_EQ(must(check_hism_data(raw_bytes(empty))), 77U);
    EXPECT_TRUE(std::ranges::equal(hism_data({}, {}, 77), raw_bytes(empty)));

    // Each case changes one word of good data. A count of INT32_MAX has to be reported as data
    // that ends too soon, and must not wrap round when a size is worked out from it.
    const std::tuple<size_t, int32_t, const char*> cases[] = {
        {6, 2, "en-tête [0, 0, 0, 1, 0, 1, 2]"},
        {7, 64, "en-tête [0, 0, 0, 1, 0, 1, 1]"},
        {8, -1, "nombre d'instances négatif"},
        {8, INT32_MAX, "fin trop courte"},
        {9, 8, "données par instance inattendues"},
        {10, 1, "données par instance inattendues"},
        {12, 48, "arbre : taille 48, 0 nœuds, fin de 56 octets"},
        {13, -1, "nombre de nœuds négatif"},
        {13, 1, "arbre : taille 64, 1 nœuds, fin de 56 octets"},
    };
    for (const auto& [word, value, message] : cases) {
        auto words = empty;
        words[word] = value;
        EXPECT_EQ(error_of(check_hism_data(raw_bytes(words))), message);
    }
    // Data cut off at any byte must give an error, not a read past its end.
    for (size_t size = 0; size < 56; ++size) {
        EXPECT_EQ(error_of(check_hism_data(raw_bytes(empty).first(size))), "fin trop courte");
    }
}

class Foliage : public testing::Test {
protected:
    test::HostGame& game = test::host_game();
    uasset::Asset level = game.open(game.package(standin::host_level_path));
    std::vector<ComponentTriple> hosts = find_hism_components(level);
    MeshSet meshes{3, {.path = "/Game/Props/WalesProps/SM_Stump", .bounds = {{0, 0, 50}, {10, 20, 50}, 55}}};
};

TEST_F(Foliage, InstancesHangFromARootAtTheirCentroid) {
    ASSERT_EQ(hosts.size(), 14U);
    const std::vector<PlacedInstance> instances{
        {.x = 1, .y = 2, .z = 3, .scale = 2, .up = {}},
        {.x = 3, .y = 2.008, .z = 3, .mesh = 2, .yaw = pi / 2, .up = {0.6, 0, 0.8}}};
    // Mesh 1 has no instances, so its component has to stay the same byte for byte.
    const Bytes unused = to_bytes(must(level.export_data(hosts[1].component)));
    const FoliageSummary summary = must(write_hism_component(level, game.schema, hosts, meshes, instances, {}));
    EXPECT_THAT(summary.instances, ElementsAre(1, 0, 1));
    EXPECT_EQ(summary.nodes, 2U);
    EXPECT_EQ(to_bytes(must(level.export_data(hosts[1].component))), unused);

    const Json root = game.properties(level, "PCGStamp_7.DefaultSceneRoot");
    // The stage's y of 2 and 2.008 m average to 200.4 in the game's x, which the root takes
    // rounded to a whole centimetre. In the other two directions the mean is already whole.
    EXPECT_EQ(uasset::vector_from_json(root["RelativeLocation"]), (Vec3{200, 200, 300}));
    EXPECT_EQ(root["RelativeRotation"]["Yaw"].as_f64(), 0);
    EXPECT_FALSE(game.properties(level, ".PCGStamp_7").contains("Tags"));

    const auto components = test::visible_components(level, game.schema);
    const auto written = [&](size_t mesh) {
        return *std::ranges::find(components, level.export_paths[hosts[mesh].component], &test::ReadComponent::path);
    };
    const test::ReadComponent upright = written(0);
    EXPECT_EQ(upright.kept_word, 1U);
    // Reading back adds the root's position: 2 × (1, 10, 100) + (0, -100, 0) + (200, 200, 300) =
    // (202, 120, 500). An up vector of zero thus leaves the tree upright.
    EXPECT_EQ(upright.instances.at(0).apply({1, 10, 100}), (Vec3{202, 120, 500}));
    // These bounds stay relative to the root: at scale 2 the box reaches 40 to each side of y =
    // -100, hence -140.
    EXPECT_EQ(test::box_from_json(upright.properties["BuiltInstanceBounds"]).min, (Vec3{-20, -140, 0}));
    EXPECT_EQ(upright.nodes.at(0).extent.box.max, (Vec3{220, 140, 500}));
    EXPECT_FALSE(upright.properties.contains("CachedBounds"));

    // East is the game's y, which this one both faces and leans towards.
    const InstanceTransform leaning = written(2).instances.at(0);
    EXPECT_LT(length(leaning.z_axis - Vec3{0, 0.6, 0.8}), 1e-12);
    // The forward axis dips by 0.6 because it has to stay at right angles to the leaning z axis.
    EXPECT_LT(length(leaning.x_axis - Vec3{0, 0.8, -0.6}), 1e-12);
    EXPECT_LT(length(leaning.y_axis - Vec3{-1, 0, 0}), 1e-12);
}

TEST_F(Foliage, NeedsAComponentForEachMesh) {
    // Too few components is an error even with no instances to write.
    hosts.resize(2);
    EXPECT_EQ(error_of(write_hism_component(level, game.schema, hosts, meshes, {}, {})),
              "arbres invalide : 3 modèles pour 2 composants d'accueil");
}

TEST(PlantMeshes, AreMeasuredInTheGame) {
    test::HostGame& game = test::host_game();
    EXPECT_NEAR(must(load_tree_meshes(game.index, game.schema)).heights[11], 18.9, 1e-4);
    const MeshSet cover = must(load_ground_cover_meshes(game.index, game.schema));
    EXPECT_EQ(cover.at(3).settings.instances_per_leaf, 8192U / 300);
    // 8192 divided by the argument, rounded down and held between 1 and 1024. 100 gives 81, 0
    // gives the upper limit without a division by zero, and 8193 would give 0 but is raised to 1.
    EXPECT_THAT((std::array{leaf_size_for(0), leaf_size_for(100), leaf_size_for(8193)}), ElementsAre(1024, 81, 1));

    // With an empty index the first mesh of the table already fails, and the message names it.
    EXPECT_THAT(error_of(load_ground_cover_meshes({}, game.schema)),
                testing::StartsWith(format("spéciale invalide : {} : ", GROUND_COVER_MESHES[0].path)));
    EXPECT_EQ(error_of(read_mesh_bounds(game.open(standin::simple_asset("/Game/A", "World")), game.schema)),
              "arbres invalide : /Game/A : pas de StaticMesh");
    EXPECT_EQ(error_of(read_mesh_bounds(game.open(standin::simple_asset("/Game/A", "StaticMesh")), game.schema)),
              "arbres invalide : /Game/A : ExtendedBounds illisible");
}

TEST(TrunkColliders, CopyTheHostsFirstLoneTrunk) {
    // The first entry has another material and the second has two capsules, so the third is the
    // one to copy.
    Json baked = json(R"({"BakedSimpleCollisionData": [
        {"PhysMaterial": "/Game/PM_Grass", "Capsules": [{"Name": "post"}]},
        {"PhysMaterial": "/Game/PM_WallWoodTreeTrunks", "Capsules": [{}, {}]},
        {"PhysMaterial": "/Game/PM_WallWoodTreeTrunks", "Capsules": [{"Name": "oak"}], "$unmasked": ["Boxes"]}],
        "DataLayerToSimpleCollisionDataIndices": {"None": {"Values": []}}})");
    const std::vector<TrunkCapsule> trunks(2, {{1, 2, 3}, 14, 500});
    must(add_trunk_colliders(baked, trunks));
    // The second of our two copies. It keeps the name and material of the host's trunk, while
    // centre, rotation, radius and length are set anew and the $unmasked list is left out.
    EXPECT_EQ(baked["BakedSimpleCollisionData"][4],
              json(R"({"PhysMaterial": "/Game/PM_WallWoodTreeTrunks", "Capsules": [
        {"Name": "oak", "Center": {"X": 1.0, "Y": 2.0, "Z": 3.0}, "Rotation": {"Pitch": 0.0, "Yaw": 0.0, "Roll": 90.0},
         "Radius": 14.0, "Length": 500.0}]})"));
    // Three host entries stand before ours, so the run starts at index 3.
    EXPECT_EQ(baked["DataLayerToSimpleCollisionDataIndices"]["None"]["Values"],
              json(R"([{"Index": 3, "CollidersNum": 2}])"));

    baked.set("BakedSimpleCollisionData", Json::array());
    // Without trunks no model is needed, so an empty host list is an error only when there is
    // something to add.
    must(add_trunk_colliders(baked, {}));
    EXPECT_EQ(error_of(add_trunk_colliders(baked, trunks)),
              "BakedData invalide : aucun tronc (PM_WallWoodTreeTrunks) dans l'hôte");
}

}  // namespace
}  // namespace marl::stage
