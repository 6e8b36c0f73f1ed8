/*
 * Builds the stage's ground from whole routes and checks the resulting meshes for soundness,
 * expected heights and independence from the thread count. Most of the route shapes go through one
 * shared check, which builds the axis, then the ground, then the tiles cut from it, and measures
 * the worst fault of each kind. The remaining tests look at single properties of the terrain and
 * at the repair of normals on small meshes. The worker count outlives a test, so those that change
 * it set it back to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ranges>

#include "marl-base/parallel.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-stage/tests/terrain/ground_checks.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::must;

// The collision bound comes from the caller because it depends on the route's shape: from 0.021 on
// a straight road to 0.12 on a route folder. Open edges, flat or flipped triangles and terrain
// above the carriageway must be exactly zero everywhere.
void expect_sound_ground(const Route& route, double collision_tolerance_m) {
    const Axis axis = Axis::build(route);
    const StageGround ground = must(build_stage_ground(axis, route.terrain));
    // The shifted origin and the yaw of 0.6 turn the tile borders against the route's own axes, so
    // the cuts run slantwise through the mesh.
    const TileSet cut = rock_and_tiles(ground, {.origin_x = 1234, .yaw = 0.6}, route.vegetation, route.ortho);

    const Worst open_edge = longest_open_edge(ground, axis);
    EXPECT_EQ(open_edge.value, 0) << open_edge.where();
    EXPECT_EQ(count_flat_or_flipped(ground, axis), 0u);
    const Worst above = terrain_above_carriageway(ground);
    EXPECT_EQ(above.value, 0) << above.where();
    const Worst collision = collision_off_carriageway(ground);
    EXPECT_LT(collision.value, collision_tolerance_m) << collision.where();
    const Worst border = tile_border_mismatch(cut.tiles);
    EXPECT_LT(border.value, 0.01) << border.where();
}

TEST(StageGround, IsSoundAroundArmsAHairpinAndACliff) { expect_sound_ground(standin::mountain_route(), 0.06); }

TEST(StageGround, IsSoundWhereTheRoadsEdgeFollowsTheGrid) { expect_sound_ground(standin::straight_route(40), 0.021); }

TEST(StageGround, IsSoundWhereTheRoadCrossesItselfOnTheLevel) {
    std::vector<Vec3> loop;
    // The curve passes through (0, 0) at both t = -1 and t = 1, in directions (-24, 16) and (24,
    // 16), so the road crosses itself at an angle and at one height. It stays within 15 m of the
    // origin, well inside the raster.
    for (double t = -1.5; t <= 1.5; t += 0.04)
        loop.push_back({12 * (t * t - 1), 8 * t * (t * t - 1), standin::flat_route_z});
    Route route = standin::route_along(loop);
    route.terrain = standin::raster_of({-60, -60}, {60, 60}, 1, [](double, double) { return standin::flat_route_z; });
    expect_sound_ground(route, 0.03);
}

TEST(StageGround, HasFiniteTextureCoordinatesOnARoadOfNoWidth) {
    Route route = standin::straight_route(10);
    route.width.assign(route.width.size(), 0);
    const LayerMesh road = must(build_stage_ground(Axis::build(route), route.terrain)).road.road;
    ASSERT_FALSE(road.uv0.empty());
    // A NaN or an infinity in either term survives the sum, so one check covers both coordinates.
    for (size_t i = 0; i < road.uv0.size(); ++i) ASSERT_TRUE(std::isfinite(road.uv0[i].x + road.uvs[i][0].x));
}

TEST(StageGround, IsSoundOnAnyRouteFolder) {
    const auto folder = environment_path("BRIX_ROUTE_FOLDER");
    // The route comes from the environment, so without the variable the test is skipped and does
    // not fail.
    if (!folder) GTEST_SKIP() << "BRIX_ROUTE_FOLDER names no route folder";
    expect_sound_ground(must(read_route(*folder)), 0.12);
}

TEST(StageGround, DoesNotDependOnTheNumberOfThreads) {
    Route route = standin::route_along(standin::straight_line({0, 0, 0}, {50, 31, 4}));
    route.terrain =
        standin::raster_of({-40, -40}, {240, 70}, 1, [](double x, double y) { return std::sin(x / 9) + y / 8; });
    const Axis axis = Axis::build(route);
    // Runs the same build on a given number of threads and resets the count before returning, so
    // that it does not leak into later tests.
    const auto build_on = [&](size_t threads) {
        set_worker_count(threads);
        const LayerMesh mesh = must(build_stage_ground(axis, route.terrain)).terrain.mesh;
        set_worker_count(0);
        return std::pair(mesh.positions, mesh.triangles);
    };
    // Positions and triangles must match exactly, order included. EXPECT_TRUE keeps a failure from
    // printing both meshes.
    EXPECT_TRUE(build_on(1) == build_on(5));
}

TEST(Terrain, EasesFromTheEarthworksIntoTheRaster) {
    const Route route = standin::straight_route(20);
    const TerrainMesh terrain = must(build_stage_ground(Axis::build(route), route.terrain)).terrain;
    // Away from the road the ground sinks below 100 by 0, 28, 29 and 30 cm. The grid ends at x =
    // 68, and a centimetre further the height is NaN.
    EXPECT_NEAR(height_at(terrain.grid, 10, 10), 100, 1e-9);
    EXPECT_NEAR(height_at(terrain.grid, 10, 28), 99.72, 1e-9);
    EXPECT_NEAR(height_at(terrain.grid, 10, 32), 99.71, 1e-9);
    EXPECT_NEAR(height_at(terrain.grid, 68, 48), 99.70, 1e-9);
    EXPECT_TRUE(std::isnan(height_at(terrain.grid, 68.01, 48)));
    EXPECT_NEAR(height_at(terrain.grid, 10, 5), 100, 1e-9) << "already 2 cm under the road's edge";
    EXPECT_NEAR(height_at(terrain.grid, 0, 0), 99.996, 1e-9) << "1 cm under the road's end, which is lifted 6 mm";

    // The strict bounds leave out the grid's rim at y = 48. At 1 m spacing the rows 38 to 47
    // remain, and 10 rows of 117 vertices make the 1170.
    const auto far_vertices =
        std::ranges::count_if(terrain.mesh.positions, [](Vec3 at) { return at.y > 37 && at.y < 48; });
    EXPECT_LT(far_vertices, 60) << "of 1170 before simplifying";
}

TEST(Terrain, IsTheEarthworksAloneWithoutARaster) {
    const Axis axis = Axis::build(standin::route_along(standin::straight_line({0, 0, 7}, {10, 0, 7})));
    const TerrainMesh terrain = must(build_stage_ground(axis, std::nullopt)).terrain;
    // Without this, an empty mesh would pass the loop below unchecked.
    ASSERT_FALSE(terrain.mesh.triangles.empty());
    for (const Vec3& position : terrain.mesh.positions) ASSERT_NEAR(position.z, 7, 0.03);
    // With no raster and no earthworks either, the result is an empty mesh and not an error.
    EXPECT_TRUE(must(build_terrain(axis, std::nullopt, {}, {})).mesh.positions.empty());
}

TEST(Terrain, RefusesAnOversizedBoxBeforeAllocating) {
    // Only four cells, yet they span 5e9 m a side. A grid of 5000000001 by 5000000001 points is
    // about 2.5e19, more than 64 bits can count, so the size has to be refused before it is
    // multiplied out or allocated.
    const FloatGrid raster{.cells = {0, 0, 0, 0}, .step = 5e9, .nx = 2, .ny = 2};
    EXPECT_EQ(test::error_of(build_terrain({}, raster, {}, {})),
              "spéciale invalide : boîte du terrain trop grande pour le trou cousu : 5000000001 × 5000000001 m");
}

TEST(FixNormals, TurnsOnlyThoseBehindTheirFace) {
    // The face's normal points along (-3, 0, 1). The first vertex normal, along (1, 0, 1), gives a
    // dot product of -3 + 1 = -2 before scaling and lies behind the face; (0, 0, 1) gives 1 and
    // must come back unchanged.
    LayerMesh mesh{.positions = {{0, 0, 0}, {1, 0, 3}, {0, 1, 0}},
                   .normals = {unit_vector({1, 0, 1}), {0, 0, 1}, {0, 0, 1}},
                   .triangles = {{0, 1, 2}}};
    fix_normals(mesh);
    EXPECT_GT(dot(mesh.normals[0], face_normal(mesh.positions, {0, 1, 2})), 0);
    EXPECT_EQ(mesh.normals[1], (Vec3{0, 0, 1}));
}

TEST(FixNormals, GivesTheSameNormalsAtAnyThreadCount) {
    // A rippled grid of more triangles than one thread's batch, whose normals lean every way.
    constexpr uint32_t columns = 201, rows = 100;
    LayerMesh mesh;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            mesh.positions.push_back({double(column), double(row), 2 * std::sin(column * 0.7) * std::cos(row * 0.45)});
            mesh.normals.push_back(unit_vector({std::sin(column * 1.3 + row), std::cos(row * 0.9), 0.3}));
        }
    }
    triangulate_strip(mesh, rows, columns, 0);
    // 200 by 99 cells make 39600 triangles, above the 32768 asked for. A smaller grid could fit in
    // too few batches to test the threads at all.
    ASSERT_GT(mesh.triangles.size(), 2 * 16384);

    std::vector<std::vector<Vec3>> fixed;
    for (const size_t threads : {1, 5}) {
        set_worker_count(threads);
        // Normals are fixed in place, so each run needs its own copy of the untouched mesh.
        LayerMesh copy = mesh;
        fix_normals(copy);
        fixed.push_back(copy.normals);
    }
    set_worker_count(0);
    EXPECT_EQ(fixed[0], fixed[1]);
    // Equal results would prove little if nothing had been turned, so more than 1000 of the 20100
    // normals must differ from their input.
    EXPECT_GT(std::ranges::count_if(std::views::iota(size_t{0}, mesh.normals.size()),
                                    [&](size_t i) { return fixed[0][i] != mesh.normals[i]; }),
              1000);
}

}  // namespace
}  // namespace marl::stage
