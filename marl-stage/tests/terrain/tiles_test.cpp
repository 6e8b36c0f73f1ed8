/*
 * Cuts small meshes of known shape into square tiles, reduces a tile to coarser levels and builds
 * the far rings around a route, then compares the results with areas and counts that can be worked
 * out by hand. Layers go in as stage metres, and tiles come out as game centimetres around each
 * tile's own centre. flat_square() supplies most of the input, and area_m2() turns the resulting
 * geometry back into square metres.
 */
#include "marl-stage/terrain/tiles.hpp"

#include <gtest/gtest.h>

#include "marl-base/parallel.hpp"
#include "marl-stage/terrain/far_land.hpp"
#include "marl-stage/terrain/tile_lods.hpp"
#include "standin/route/routes.hpp"

namespace marl::stage {
namespace {

/// A flat square from (1, 1), of `side` by `side` metre cells, whose uv0 repeats every 4 m.
LayerMesh flat_square(uint32_t side, double z) {
    // Both ends of each row are included, so a side of 2 gives 3 × 3 = 9 vertices and 2 × 2 × 2 =
    // 8 triangles.
    LayerMesh mesh;
    for (double y = 1; y <= side + 1; ++y) {
        for (double x = 1; x <= side + 1; ++x) {
            mesh.positions.push_back({x, y, z});
            mesh.uv0.push_back({x / 4, y / 4});
            mesh.uvs.push_back({Vec2{}, Vec2{0.25, 2}, Vec2{}});
        }
    }
    triangulate_strip(mesh, side + 1, side + 1, 0);
    return mesh;
}

/// Seen from above; the game's frame winds triangles the other way.
double area_m2(std::span<const Tile> tiles) {
    // The sum is the area in plan: height is dropped, and corners may stay relative to their tile
    // because only the differences between them count. A triangle that is wound the wrong way
    // lowers the total.
    double area = 0;
    for (const Tile& tile : tiles) {
        const auto corner = [&](size_t i) {
            return widen(tile.geometry.positions[tile.geometry.indices[i]]).xy() / cm_per_m;
        };
        for (size_t i = 0; i < tile.geometry.indices.size(); i += 3)
            area -= cross(corner(i + 1) - corner(i), corner(i + 2) - corner(i)) / 2;
    }
    return area;
}

TEST(CutTiles, GivesEachSlotItsSectionAroundTheTilesCentre) {
    const LayerMesh terrain = flat_square(2, 0.1);
    const LayerMesh road = flat_square(1, 0.11);
    const TileLayer layers[] = {{terrain, terrain.triangles, MaterialSlot::Terrain, 1},
                                {road, road.triangles, MaterialSlot::Asphalt, 2, true}};
    const TileSet cut = cut_tiles(layers, {}, 1000);
    ASSERT_EQ(cut.tiles.size(), 1u);
    const Tile& tile = cut.tiles[0];
    const uasset::MeshLod& mesh = tile.geometry;

    EXPECT_EQ(cut.bounds.max, (Vec2{300, 300}));
    EXPECT_EQ(tile.centre, (Vec3{500, 500, 11}));
    // The terrain has 8 triangles on vertices 0 to 8, so the asphalt starts at index 8 × 3 = 24
    // and has vertices 9 to 12. Element 9 in the checks below is thus the road's first vertex.
    EXPECT_EQ(mesh.sections, (std::vector<uasset::MeshSection>{{0, 0, 8, 0, 8}, {3, 24, 2, 9, 12}}));
    // The corner (1, 1, 0.1) m is (100, 100, 10) cm, less the centre (500, 500, 11).
    EXPECT_EQ(mesh.positions[0], (Vec3f{-400, -400, -1}));
    EXPECT_EQ(mesh.uvs[0][0], (Vec2f{0, 1})) << "the terrain spans the photo";
    EXPECT_EQ(mesh.uvs[4][0], (Vec2f{0, 0}));
    // The road's (0.25, 2) comes out as (1 - 0.25, -2).
    EXPECT_EQ(mesh.uvs[4][9], (Vec2f{0.75f, -2}));
    EXPECT_EQ(mesh.colours[9], 2u);
    EXPECT_EQ(mesh.tangents[0], (uasset::Float4{0, 1, 0, 1}));
    EXPECT_EQ(mesh.tangents[9], (uasset::Float4{0, 1, 0, -1}));
    // Centimetres for one unit of uv: the terrain's 2 m take the photo once, which gives 200, and
    // the road's uv0 repeats after 4 m, which gives 400.
    EXPECT_EQ(tile.uv_densities[0], (std::array<float, 4>{200, 0, 0, 0}));
    EXPECT_EQ(tile.uv_densities[3], (std::array<float, 4>{400, 0, 0, 0}));
}

TEST(CutTiles, GivesTheSameTilesAtAnyThreadCount) {
    // More triangles than one thread's batch, turned so that tiles take them from several batches, and a road on top.
    const LayerMesh terrain = flat_square(190, 0.1);
    const LayerMesh road = flat_square(40, 0.11);
    const TileLayer layers[] = {{terrain, terrain.triangles, MaterialSlot::Terrain, 1},
                                {road, road.triangles, MaterialSlot::Asphalt, 2, true}};
    std::vector<TileSet> cuts;
    for (const size_t threads : {1, 5}) {
        set_worker_count(threads);
        cuts.push_back(cut_tiles(layers, {.origin_x = 123, .yaw = 0.4}, 2500));
    }
    // The count outlives the test, so it is reset here for those that follow.
    set_worker_count(0);
    // 190 × 190 squares make 72,200 triangles, and their 36,100 m² need at least 58 tiles of 625
    // m². Without these two checks the comparison could pass on input too small to be shared out.
    ASSERT_GT(terrain.triangles.size(), 65536u);
    ASSERT_GT(cuts[0].tiles.size(), 50u);
    EXPECT_EQ(cuts[0].bounds.min, cuts[1].bounds.min);
    EXPECT_EQ(cuts[0].bounds.max, cuts[1].bounds.max);
    ASSERT_EQ(cuts[0].tiles.size(), cuts[1].tiles.size());
    for (size_t i = 0; i < cuts[0].tiles.size(); ++i) {
        const uasset::MeshLod& one = cuts[0].tiles[i].geometry;
        const uasset::MeshLod& five = cuts[1].tiles[i].geometry;
        ASSERT_EQ(one.positions, five.positions) << i;
        ASSERT_EQ(one.indices, five.indices) << i;
        ASSERT_EQ(one.uvs, five.uvs) << i;
        ASSERT_EQ(one.sections, five.sections) << i;
    }
}

TEST(CutTiles, ClipsATriangleToTheTilesThatItReallyCovers) {
    // Colour rises with height by 10 per metre, so the right colour at a point made by clipping
    // follows from its height alone.
    const LayerMesh mesh{
        .positions = {{-5, -5, 0}, {15, -5, 0}, {-5, 15, 20}}, .colours = {0, 0, 200}, .triangles = {{0, 1, 2}}};
    const TileLayer layers[] = {{mesh, mesh.triangles}};
    const TileSet cut = cut_tiles(layers, {}, 1000);

    std::vector<TileKey> keys;
    for (const Tile& tile : cut.tiles) {
        keys.push_back(tile.key);
        for (size_t i = 0; i < tile.geometry.positions.size(); ++i) {
            const Vec3 local = widen(tile.geometry.positions[i]);
            EXPECT_LE(std::max(std::abs(local.x), std::abs(local.y)), 500);
            EXPECT_NEAR(tile.geometry.colours[i], (local.z + tile.centre.z) / 10, 1);
        }
    }
    // The triangle's bounding box touches nine tiles, but its long side runs along x + y = 10.
    // That line meets (0, 1) and (1, 0) in a single corner and never reaches (1, 1), so these
    // three must not appear.
    EXPECT_EQ(keys, (std::vector<TileKey>{{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {1, -1}}));
    EXPECT_NEAR(area_m2(cut.tiles), 200, 1e-4);
}

TEST(TileLods, HalveTheGroundAndKeepRockOneLevelFiner) {
    const LayerMesh ground = flat_square(20, 0);
    const LayerMesh rock = flat_square(20, 5);
    const TileLayer layers[] = {{ground, ground.triangles}, {rock, rock.triangles, MaterialSlot::Rock}};
    const std::vector<uasset::MeshLod> lods = build_lods(cut_tiles(layers, {}, 20000).tiles[0].geometry);
    ASSERT_EQ(lods.size(), 3u);
    // Each square starts with 2 × 20 × 20 = 800 triangles. The ground goes 800, 400, 200 and the
    // rock 800, 800, 400.
    EXPECT_NEAR(lods[1].sections[0].num_triangles, 400, 10);
    EXPECT_NEAR(lods[2].sections[0].num_triangles, 200, 10);
    EXPECT_EQ(lods[1].sections[1].num_triangles, 800u);
    EXPECT_NEAR(lods[2].sections[1].num_triangles, 400, 10);
    EXPECT_EQ(lods[2].sections[1].min_vertex_index, lods[2].sections[0].max_vertex_index + 1);
    EXPECT_EQ(lods[2].uvs[4].size(), lods[2].positions.size());
    // Two squares of 400 m² each: reduction must not eat into their outlines.
    EXPECT_NEAR(area_m2(std::array{Tile{lods[2]}}), 800, 1e-3);
}

// GoogleTest makes a new fixture for each test, so a change to the route does not reach the next
// one.
class FarLand : public testing::Test {
protected:
    Route route = standin::mountain_route();
    const HeightGrid terrain{{.x0 = 0, .y0 = 0, .nx = 101, .ny = 51}, std::vector<double>(101 * 51, 400)};
    /// Puts the host's keep-out point 100 km away.
    const GamePlacement remote{.origin_x = 1e7};
};

TEST_F(FarLand, CoversItsRastersExceptForTheTerrainAndTheKeepOutCircle) {
    const std::vector<FarRing> rings = build_far_land(route, terrain, remote, "Col");
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_NEAR(area_m2(rings[0].tiles), 2000 * 1800 - 100 * 50, 1);
    EXPECT_NEAR(area_m2(rings[1].tiles), 8000 * 8000 - 100 * 50, 10);
    EXPECT_EQ(rings[0].names[0], "/Game/BRIX/Stages/Col/Tiles/SM_ColFar00_0");
    EXPECT_EQ(rings[1].names[1], "/Game/BRIX/Stages/Col/Tiles/SM_ColHorizon01_0");

    // The default placement brings the circle into the ring, the remote one keeps it out, and the
    // difference is the circle's area. The tolerance is three squares of 200 m.
    const double left_open = area_m2(rings[1].tiles) - area_m2(build_far_land(route, terrain, {}, "Col")[1].tiles);
    EXPECT_NEAR(left_open, pi * 500 * 500, 3 * 200 * 200);
    EXPECT_NEAR(far_land_height(100, {10'000, 0}, {}), 100 - 8.148, 1e-3);
}

TEST_F(FarLand, StopsAtTheFirstRingThatCannotBeBuilt) {
    route.horizon_terrain->x0 = -250;
    EXPECT_EQ(build_far_land(route, terrain, remote, "Col").size(), 1u);
    // Restoring the route leaves the missing far_ortho as the single fault. The horizon is intact
    // again, yet it is not built once the first ring has failed.
    route = standin::mountain_route();
    route.far_ortho.reset();
    EXPECT_TRUE(build_far_land(route, terrain, remote, "Col").empty());
}

}  // namespace
}  // namespace marl::stage
