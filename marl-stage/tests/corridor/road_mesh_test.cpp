/*
 * Checks the chain from a route to its road surface: an axis gives stations across the road,
 * stations give the road and roadside meshes, and the axis also classes the triangles of the
 * ground grid. Most cases use a road 6 m wide along y = 0, so that edges, verges and vertex
 * indices can be worked out by hand. Piece 0 of an axis is the main road and piece 1 its first
 * arm. Distances are in metres, with left towards positive y.
 */
#include "marl-stage/corridor/road_mesh.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "marl-stage/corridor/ground_grid.hpp"
#include "marl-stage/corridor/road_sections.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using standin::route_along;
using standin::straight_line;

// Evaluates one station with a context of its own, so no call depends on stations asked for
// earlier.
Station station_of(const Axis& axis, size_t piece, double s) {
    StationContext context{axis, piece};
    return station(context, s);
}

RoadMeshes meshes_of(const Route& route) {
    const Axis axis = Axis::build(route);
    return build_road_meshes(axis, surface_classes(axis), route.terrain);
}

/// A gravel road eastwards, and a paved side road 4 m wide going north from x = 40.
Axis t_junction() {
    // Route points lie 2 m apart, so the arm's index 20 is the point at x = 40.
    Route route = route_along(straight_line({0, 0, 0}, {80, 0, 0}));
    route.arms.push_back(
        {.at = 20, .center = straight_line({40, 0, 0}, {40, 30, 0}), .width = 4, .surface = "asphalt"});
    return Axis::build(route);
}

// Half of the 6 m width puts the edge at 3, and 2 m of verge puts the outer end at 5. The lift is
// smaller at the very start of the road than along it.
TEST(Station, HasFullVergesAwayFromOtherRoads) {
    const Axis axis = t_junction();
    const Station plain = station_of(axis, 0, 10);
    for (const StationSide& side : {plain.left, plain.right}) {
        EXPECT_EQ(side.edge, 3);
        EXPECT_EQ(side.inner, 3);
        EXPECT_EQ(side.outer, 5);
        EXPECT_FALSE(side.is_short);
    }
    EXPECT_DOUBLE_EQ(plain.lift, 0.02);
    EXPECT_DOUBLE_EQ(station_of(axis, 0, 0).lift, 0.006);
}

TEST(Station, WidensTowardsASideRoadThatStopsUnderIt) {
    const Axis axis = t_junction();
    // The side road's near edge is at x = 38. A corner arc of radius 4 that touches both edges
    // begins at x = 34, and at x = 36 it has risen by 4 - sqrt(16 - 4) = 0.536.
    EXPECT_NEAR(station_of(axis, 0, 36).left.widening, 0.536, 1e-3);
    // In the middle of the mouth the edge takes up the whole verge, 3 + 2 = 5, while the far side
    // keeps its width.
    EXPECT_EQ(station_of(axis, 0, 40).left.edge, 5);
    EXPECT_EQ(station_of(axis, 0, 40).right.edge, 3);
    EXPECT_TRUE(station_of(axis, 1, 2.9).skip);
    EXPECT_FALSE(station_of(axis, 1, 3).skip);
    EXPECT_TRUE(station_of(axis, 1, 8).junction);
    EXPECT_FALSE(station_of(axis, 1, 20).junction);

    const std::vector<Station> stations = road_sections(axis, 1, {});
    const auto first = std::ranges::find(stations, false, &Station::skip);
    EXPECT_NEAR(first->s, 2.92, 0.5 / 32);
    // Sections normally stand 0.5 m apart; five halvings bring the pair around the change of skip
    // to 0.5 / 32. The station before the first kept one exists because the arm begins under the
    // main road.
    EXPECT_DOUBLE_EQ(first->s - first[-1].s, 0.5 / 32);
}

TEST(Station, SharesTheVergeWithARoadAlongside) {
    Route route = route_along(straight_line({0, 0, 0}, {80, 0, 0}));
    route.arms.push_back(
        {.kind = ArmKind::Apres, .at = 40, .center = straight_line({80, 7, 0}, {0, 7, 0}), .width = 6});
    const Station shared = station_of(Axis::build(route), 0, 20);
    // The facing edges are at y = 3 and y = 4. The verge runs 2 cm past their middle, 3.5, so the
    // verges of the two roads overlap instead of leaving a slit.
    EXPECT_NEAR(shared.left.outer, 3.52, 1e-3);
    EXPECT_TRUE(shared.left.is_short);
    EXPECT_EQ(shared.right.outer, 5);
}

TEST(RoadMesh, ChangesSurfaceOnOneSharedSection) {
    Route route = route_along(straight_line({0, 0, 0}, {10, 0, 0}));
    const RoadMeshes gravel = meshes_of(route);
    // Ten metres at 0.5 m make 21 rows, each 15 vertices across. Of the 14 strips between them,
    // three on either side belong to widenings that have no width here and yield no triangles.
    EXPECT_EQ(gravel.road.positions.size(), 21u * 15);
    EXPECT_EQ(gravel.road.triangles.size(), 20u * 14 * 2 - 20 * 6 * 2) << "the unused widenings have no area";
    // Each side has 7 vertices across, thus 6 strips of two triangles over 20 bands.
    EXPECT_EQ(gravel.roadside.triangles.size(), 20u * 6 * 2 * 2);
    EXPECT_TRUE(gravel.asphalt.positions.empty());

    std::fill(route.surface.begin() + 3, route.surface.end(), "asphalt");
    const RoadMeshes mixed = meshes_of(route);
    // Point 3, the first asphalt one, is at x = 6, yet the asphalt mesh begins at 5.5. The gravel
    // mesh must end on the very same 15 vertices, or a gap would open between the two.
    EXPECT_EQ(mixed.asphalt.positions.front().x, 5.5);
    EXPECT_TRUE(
        std::equal(mixed.road.positions.end() - 15, mixed.road.positions.end(), mixed.asphalt.positions.begin()));
    EXPECT_EQ(mixed.asphalt_inner.positions[2], mixed.asphalt_outer.positions[0]);
}

TEST(RoadMesh, LaysTheGamesTexturesAcrossTheRoad) {
    const RoadMeshes meshes = meshes_of(route_along(straight_line({0, 0, 0}, {10, 0, 0})));
    // Row 10 is at x = 5. Columns run from right to left, and column 11 is the left edge, before
    // the three widening columns.
    const size_t left_edge = 10 * 15 + 11;
    EXPECT_EQ(meshes.road.positions[left_edge], (Vec3{5, 3, 0.02}));
    EXPECT_EQ(meshes.road.uv0[left_edge], (Vec2{1, 5 / 3.58}));
    EXPECT_EQ(meshes.road.uvs[left_edge][0], (Vec2{0.75, 5 / 7.16}));
    EXPECT_EQ(meshes.road.uvs[left_edge][1], (Vec2{0.5 - 3 / 5.5, 0.05}));
    EXPECT_NEAR(meshes.road.uvs[left_edge][2].y, 3 / 1.4, 1e-12);
    EXPECT_EQ(meshes.road.colours[left_edge], 0x5F008400u);

    // The roadside mesh holds all 21 rows of the left side first, then the right side; column 6 is
    // its outermost vertex.
    const size_t outer_right = 21 * 7 + 10 * 7 + 6;
    EXPECT_EQ(meshes.roadside.positions[outer_right].y, -5);
    EXPECT_EQ(meshes.roadside.uvs[outer_right][0].x, 0);
    EXPECT_EQ(meshes.roadside.colours[outer_right] >> 24, 0u);
}

TEST(RoadMesh, LeavesNoCrackAlongTheCarriagewayInABankedBend) {
    Route route = standin::mountain_route();
    route.arms.clear();
    const RoadMeshes meshes = meshes_of(route);
    // Column 14 ends the carriageway on the left, and column 0 of the three inner columns begins
    // the roadside there. Equal row numbers match because the left side's rows come first and the
    // arms were removed.
    for (size_t row = 0; row < meshes.asphalt.positions.size() / 15; ++row) {
        ASSERT_LT(length(meshes.asphalt.positions[15 * row + 14] - meshes.asphalt_inner.positions[3 * row]), 1e-9)
            << row;
    }
}

// The axis turns left by a right angle at s = 20. Sections on the inside would run into each
// other, so the outer end shrinks and pulls the edge in with it; the outside keeps its full 5 m.
TEST(RoadMesh, StopsSectionsWhereTheyWouldCrossInACorner) {
    std::vector<Vec3> points = straight_line({-20, 0, 0}, {0, 0, 0});
    points.push_back({0, 2, 0});
    const std::vector<Station> stations = road_sections(Axis::build(route_along(points)), 0, {});
    const Station& corner = *std::ranges::find(stations, 20, &Station::s);
    EXPECT_LT(corner.left.outer, 1);
    EXPECT_EQ(corner.left.edge, corner.left.outer);
    EXPECT_EQ(corner.right.outer, 5);
    // The 22 m of road would take 45 sections at the usual 0.5 m.
    EXPECT_GT(stations.size(), 45u + 4) << "more sections in the turn";
}

TEST(GroundGrid, ClassesTrianglesByTheRoadWithPrecedence) {
    const Axis axis = t_junction();
    const GroundGrid grid = test::must(build_ground_grid(axis, surface_classes(axis), std::nullopt));
    // Finds a triangle by its first corner and reads its class at the same index, since classes
    // run parallel to the triangles. With no terrain the ground lies at height 0.
    const auto class_in_cell = [&](double x, double y) {
        const auto found = std::ranges::find(grid.mesh.triangles, Vec3{x, y, 0}, [&](const Triangle& triangle) {
            return grid.mesh.positions[triangle[0]];
        });
        return grid.classes.at(static_cast<size_t>(found - grid.mesh.triangles.begin()));
    };
    // At (40, 2) both roads cover the ground, and the gravel main road wins over the paved side
    // road.
    EXPECT_EQ(class_in_cell(40, 2), SurfaceClass::Unpaved);
    EXPECT_EQ(class_in_cell(40, 3), SurfaceClass::Paved);
    EXPECT_EQ(class_in_cell(10, 3), SurfaceClass::OffRoad);
    EXPECT_EQ(class_in_cell(80, 0), SurfaceClass::OffRoad);
    EXPECT_EQ(grid.mesh.positions.front().y, -28);
}

TEST(GroundGrid, RefusesAFarOffPointBeforeAllocating) {
    // The box would cover about 4.8e11 square metres, so both builders have to refuse it from its
    // dimensions alone.
    const Axis axis = Axis::build(route_along({{0, 0, 0}, {9e6, 53596, 0}}));
    EXPECT_EQ(test::error_of(build_ground_grid(axis, {}, std::nullopt)),
              "spéciale invalide : boîte du terrain trop grande pour le trou cousu : 9000091 × 53687 m");
    EXPECT_EQ(test::error_of(build_ground_vertices(axis, std::nullopt)),
              "spéciale invalide : boîte du terrain trop grande pour le trou cousu : 9000091 × 53687 m");
}

}  // namespace
}  // namespace marl::stage
