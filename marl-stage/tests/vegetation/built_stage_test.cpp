// The vegetation of a whole stage, read back from its container the way the game finds it.

#include <gmock/gmock.h>

#include "marl-base/parallel.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/tests/vegetation/read_back.hpp"
#include "marl-stage/vegetation/ground_cover.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-stage/vegetation/spatial_hash.hpp"
#include "marl-stage/vegetation/trees.hpp"
#include "standin/checker/checker.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::must;

// Becomes part of the names of the generated cells, so the ".WoodVeg" that the ground cover test
// looks for has to change with it.
constexpr const char* stage_id = "Wood";

// Shares its slope of 0.03 x with road_point(), so ground and road differ by 0.15 y + 2 sin(x /
// 17) cos(y / 11). The road keeps y within 25 m of zero, which allows up to 3.75 + 2 = 5.75 m of
// cutting or embankment.
double hills(double x, double y) { return 100 + 0.03 * x + 0.15 * y + 2 * std::sin(x / 17) * std::cos(y / 11); }

Vec3 road_point(double x) { return {x, 25 * std::sin(x / 40), 100 + 0.03 * x}; }

/// A winding road in a wood, through cuttings and over embankments.
Route wooded_route() {
    // Points lie 2 m apart. The rasters below go on for 48 m beyond both ends of the road, so its
    // surroundings have data there too.
    std::vector<Vec3> points;
    for (double x = 0; x <= 680; x += 2) points.push_back(road_point(x));
    Route route = standin::route_along(std::move(points));
    route.terrain = standin::raster_of({-48, -80}, {728, 80}, 2, hills);
    route.vegetation = standin::raster_of({-48, -80}, {728, 80}, 1, [](double x, double y) {
        return 12 + x / 100 + 5 * std::sin(x / 3) * std::sin(y / 3);
    });
    return route;
}

/// With large trees that the user planted on the road, and some grass erased.
struct BuiltStage {
    // Members are initialised in the order of their declaration, and several use what stands above
    // them: axis needs route, catalogue needs game and utoc needs folder. The folder also has to
    // live for as long as the container in it is read.
    test::HostGame& game = test::host_game();
    Route route = wooded_route();
    Axis axis = Axis::build(route);
    TreeCatalogue catalogue = must(load_tree_meshes(game.index, game.schema));
    StageEdits edits;
    test::TempFolder folder;
    Path utoc = folder / (stage_container_name(stage_id) + ".utoc");
    StageReport report;
    uasset::GameIndex mounted = must(uasset::GameIndex::load(game.installed.paks));
    uasset::Asset level;

    BuiltStage() {
        // Gives 36 trees, at x = 3, 10 and so on to 248, right on the centre line, so that the
        // crown clearance has trees to move.
        for (double x = 3; x < 250; x += 7) {
            edits.outcome.tree_edits.push_back(retouche::TreeAdd{retouche::Essence::Sapins, road_point(x).xy(), 26});
        }
        // Lies far outside the wood, so it finds no tree and must be counted as the one edit
        // without effect.
        edits.outcome.tree_edits.push_back(retouche::TreeRemove{{9000, 0}});
        edits.outcome.ground_cover = {200, -30, 16, 3, 3, std::vector<float>(9)};
        // The order matters: the stage is written first, then its container is opened and added to
        // the index, and only then can open() find the level.
        report = must(run_stage(folder.path(), {game.index, game.schema, stage_id, route, edits}));
        mounted.add_container(must(iostore::Container::open(utoc)));
        level = open(stage_level_path(stage_id));
    }

    uasset::Asset open(std::string_view path) { return must(open_game_package(mounted, game.schema, path)); }

    // Turns a component's instances back into placements in stage metres, so that they can be
    // compared with the route. The component's mesh is looked up in the given table, and one that
    // is not there gives an empty list. That is how trees and ground cover are told apart.
    template <class Table>
    std::vector<PlacedInstance> instances_of(const test::ReadComponent& component, const Table& meshes) const {
        const GamePlacement& placement = report.fit.placement;
        const auto row = std::ranges::find(meshes, component.properties["StaticMesh"].as_string().value(),
                                           [](const auto& mesh) { return principal_object_path(mesh.path); });
        if (row == meshes.end()) return {};
        std::vector<PlacedInstance> instances;
        for (const InstanceTransform& transform : component.instances) {
            // The transform's axes carry the scale, so the length of z_axis gives it back, and the
            // heading is read from x_axis in plan. The placement's own yaw is not taken off here;
            // crown_intrusion() receives it separately.
            const Vec2 position = placement.to_stage_point(transform.origin.xy());
            instances.push_back({.x = position.x,
                                 .y = position.y,
                                 .z = transform.origin.z / 100 + placement.z_ref - placement.z_offset,
                                 .mesh = static_cast<size_t>(row - meshes.begin()),
                                 .scale = length(transform.z_axis),
                                 .yaw = std::atan2(transform.x_axis.y, transform.x_axis.x)});
        }
        return instances;
    }

    std::vector<PlacedInstance> trees() const {
        std::vector<PlacedInstance> trees;
        for (const test::ReadComponent& component : test::visible_components(level, game.schema)) {
            for (const PlacedInstance& tree : instances_of(component, TREE_MESHES)) trees.push_back(tree);
        }
        return trees;
    }
};

// The stage is built on the first call and then shared by the tests in this process, so none of
// them may change it.
BuiltStage& built() {
    static BuiltStage stage;
    return stage;
}

TEST(BuiltVegetation, PassesTheChecker) {
    const standin::InstalledGame& game = built().game.installed;
    EXPECT_THAT(must(standin::check_stage(game.paks, game.usmap, built().utoc)).faults, testing::IsEmpty());
}

TEST(BuiltVegetation, TreesStandInTheGroundAndClearOfTheRoad) {
    const BuiltStage& stage = built();
    const auto trees = stage.trees();
    // A tree that was placed but did not reach the level, or reached it twice, shows up here.
    ASSERT_EQ(trees.size(), stage.report.trees_placed);
    EXPECT_GT(stage.report.crown_clearance.moved, 10U);
    EXPECT_EQ(stage.report.edit_effects.trees_without_effect, 1U);

    for (const PlacedInstance& tree : trees) {
        const auto earthworks = ground_height(stage.axis, stage.route.terrain, tree.x, tree.y);
        // Where the road's earthworks shape the ground, ground_height() has a value and the tree
        // is sunk by 0.3 m. Elsewhere the height comes from the terrain raster and the tree goes
        // 0.8 m deep.
        EXPECT_NEAR(tree.z, earthworks ? *earthworks - 0.3 : stage.route.terrain->sample(tree.x, tree.y) - 0.8, 1e-6);
        const auto road = stage.axis.closest(tree.x, tree.y, 20);
        if (!road) continue;
        // With a road 6 m wide, a trunk has to stand more than 3 + 3.4 = 6.4 m from the centre
        // line.
        EXPECT_GT(road->distance, road->width / 2 + 3.4) << tree.x << ", " << tree.y;
        // A trunk clear of the road can still have branches over it, so the crown's radii at car
        // height are checked as well, turned by the tree's yaw.
        const CrownRadii radii = crown_at_car_height(tree, stage.catalogue.crowns[tree.mesh], *road);
        EXPECT_LE(crown_intrusion(stage.axis, stage.report.fit.placement.yaw, radii, tree.xy(), tree.yaw), 1e-6)
            << tree.x << ", " << tree.y;
    }
}

TEST(BuiltVegetation, TreeMeshesAreLoadedBeforeTheirComponents) {
    const BuiltStage& stage = built();
    for (const test::ReadComponent& component : test::visible_components(stage.level, stage.game.schema)) {
        EXPECT_THAT(test::dependencies_of(stage.level, component.path),
                    testing::Contains(*component.properties["StaticMesh"].as_string()));
    }
}

TEST(BuiltVegetation, EachTreeNearTheRoadHasACollider) {
    BuiltStage& stage = built();
    const Json baked =
        must(read_baked_data(stage.open(stage_baked_data_path(stage_id)), stage.game.schema)).props.properties;
    // Our colliders come last, so the final run in the list is theirs. Its Index says where they
    // start, and its count must reach exactly to the end of the collision data.
    const Json& run = baked["DataLayerToSimpleCollisionDataIndices"]["None"]["Values"].items().back();
    std::vector<Vec3> centres;
    for (const Json& collider : baked["BakedSimpleCollisionData"].items().subspan(*run["Index"].as_u64())) {
        centres.push_back(*uasset::vector_from_json(collider["Capsules"][0]["Center"]));
    }
    EXPECT_EQ(run["CollidersNum"], centres.size());

    for (const PlacedInstance& tree : stage.trees()) {
        // The search radius of 1000 m is wider than the whole wood, so there is a hit for each
        // tree and the result can be dereferenced.
        const AxisHit road = *stage.axis.closest(tree.x, tree.y, 1000);
        // A collider's centre belongs 2.5 m above the foot of its tree, and up to 20 cm of
        // difference is accepted.
        const Vec3 middle = stage.report.fit.placement.to_game_point({tree.x, tree.y, tree.z + 2.5});
        const bool collides = std::ranges::any_of(centres, [&](Vec3 centre) { return length(centre - middle) < 20; });
        // Checks both directions: with a road 6 m wide the limit is 43 m, so a tree at 42 m must
        // have a collider and one at 44 m must not.
        EXPECT_EQ(collides, road.distance < road.width / 2 + 40);
    }
}

// Inner nodes are checked like leaves, as each node names the whole range of instances under it,
// last one included. The function has to return void for ASSERT_TRUE, which on failure leaves this
// helper but not the test that called it.
void expect_nodes_hold_their_instances(const test::ReadComponent& component, Vec3 mesh_centre) {
    for (const ClusterNode& node : component.nodes) {
        for (int32_t i = node.first_instance; i <= node.last_instance; ++i) {
            ASSERT_TRUE(test::box_holds(node.extent.box, component.instances.at(i).apply(mesh_centre)));
        }
    }
}

/// The ground cover of a cell that the hash lists under `number`, each item checked against the cell's box and square.
std::vector<PlacedInstance> load_cell(BuiltStage& stage, const HostGrid& grid, int64_t number, std::string_view path) {
    const auto follow = [&](const Json& reference) {
        return stage.game.properties(stage.level, *reference.as_string());
    };
    const Json runtime = follow(path);
    const GameBox box = test::box_from_json(follow(runtime["RuntimeCellData"])["ContentBounds"]);
    // The link has to hold in both directions: the streaming object names the package to load, and
    // the level in that package names the runtime cell that led to it.
    const auto cell = stage.open(*follow(runtime["LevelStreaming"])["PackageNameToLoad"].as_string());
    EXPECT_EQ(stage.game.properties(cell, ":PersistentLevel")["WorldPartitionRuntimeCell"], path);

    std::vector<PlacedInstance> items;
    for (const test::ReadComponent& component : test::visible_components(cell, stage.game.schema)) {
        for (const InstanceTransform& instance : component.instances) {
            // Squares are numbered row by row with 128 to a row, so square (2, 3) has the number 3
            // × 128 + 2 = 386.
            const CellKey key = grid.key_of(instance.origin.xy());
            EXPECT_EQ(key.iy * 128 + key.ix, number);
            EXPECT_TRUE(test::box_holds(box, instance.origin));
        }
        expect_nodes_hold_their_instances(
            component, *uasset::vector_from_json(component.properties["CacheMeshExtendedBounds"]["Origin"]));
        for (const PlacedInstance& item : stage.instances_of(component, GROUND_COVER_MESHES)) items.push_back(item);
    }
    return items;
}

TEST(BuiltVegetation, AllGroundCoverIsReachedThroughTheHashAndLiesOnTheGround) {
    BuiltStage& stage = built();
    const HostGrid grid = must(read_host_grid(stage.level, stage.game.schema));
    // The lookup goes from a square's number to an index into LayerCells, and from there to the
    // paths of the cells in that square.
    const Json squares =
        stage.game.properties(stage.level, "RuntimeSpatialHash_0")["StreamingGrids"][0]["GridLevels"][0];
    std::vector<PlacedInstance> items;
    for (const Json& entry : squares["LayerCellsMapping"].items()) {
        for (const Json& cell : squares["LayerCells"][*entry["value"].as_u64()]["GridCells"].items()) {
            // Passes over the host's own cells.
            if (!cell.as_string()->contains(".WoodVeg")) continue;
            for (const auto& item : load_cell(stage, grid, *entry["key"].as_i64(), *cell.as_string()))
                items.push_back(item);
        }
    }
    EXPECT_GT(items.size(), 10'000U);
    // Plants in a cell that the hash does not list would be missing from this count.
    EXPECT_EQ(items.size(), stage.report.ground_cover);
    EXPECT_GT(stage.report.edit_effects.plants_removed, 100U);

    for (const PlacedInstance& item : items) {
        // Depth below a point 1 cm above the ground. It may be zero, and its limit grows with the
        // plant: a footprint of 2 m at scale 1 allows 0.15 × 2 = 0.3 m, while small plants get
        // 0.15 × 0.4 = 0.06 m.
        const double sink = *ground_height(stage.axis, stage.route.terrain, item.x, item.y) + 0.01 - item.z;
        ASSERT_GT(sink, -1e-6);
        ASSERT_LT(sink, 0.15 * std::max(item.scale * GROUND_COVER_MESHES[item.mesh].footprint_m, 0.4) + 1e-6);
        // Meshes before first_grass_mesh are exempt from the next two rules, the margin of 0.4 m
        // beside the road and the user's erasures.
        if (item.mesh < first_grass_mesh) continue;
        const AxisHit road = *stage.axis.closest(item.x, item.y, 40);
        ASSERT_GT(road.distance - road.width / 2, 0.399);
        ASSERT_TRUE(retouche::keep_plant(*stage.edits.outcome.ground_cover, item.xy()));
    }
}

TEST(BuiltVegetation, DoesNotDependOnTheNumberOfThreads) {
    const BuiltStage& stage = built();
    const auto placed_on = [&](size_t threads) {
        set_worker_count(threads);
        // Calls the placement directly, with the same input both times, so a difference can come
        // only from how the work was divided among threads.
        const auto trees = place_trees(stage.route, stage.axis, stage.catalogue.heights, stage.catalogue.crowns, 1,
                                       stage.edits.outcome.tree_edits);
        const auto cover = scatter_route_ground_cover(stage.axis, stage.route.terrain);
        set_worker_count(0);
        return std::pair(trees.instances, cover);
    };
    EXPECT_TRUE(placed_on(1) == placed_on(5));
}

}  // namespace
}  // namespace marl::stage
