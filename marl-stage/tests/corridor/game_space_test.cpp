/*
 * Checks how stage geometry in metres becomes game geometry in centimetres: placed points, the
 * choice of yaw, spline curves, walls and stage statistics. The tests share one turned placement,
 * and the wall tests go through two helpers that supply straight segments and a sloping ground.
 * Expected values follow by hand from short straight roads whose points lie 2 m apart, so that
 * point index 15 stands for 30 m.
 */
#include <gmock/gmock.h>

#include <algorithm>

#include "marl-stage/corridor/splines.hpp"
#include "marl-stage/corridor/statistics.hpp"
#include "marl-stage/corridor/walls.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using standin::route_along;
using standin::straight_line;
using test::json;

constexpr GamePlacement turned{.origin_x = 500, .origin_y = -700, .yaw = 0.7, .z_ref = 100, .z_offset = 321};

TEST(GamePlacement, MirrorsTurnsAndComesBack) {
    // Without a yaw the axes just swap, which is the mirroring: game x is 500 + 100 * 2 = 700 and
    // game y is -700 + 100 * 1 = -600. Height counts from z_ref, so 103 gives 100 * (321 + 3) =
    // 32400.
    const GamePlacement straight{.origin_x = 500, .origin_y = -700, .z_ref = 100, .z_offset = 321};
    EXPECT_EQ(straight.to_game_point({1, 2, 103}), (Vec3{700, -600, 32400}));
    EXPECT_LT(length(turned.to_stage_point(turned.to_game_point({12, -34, 0}).xy()) - Vec2{12, -34}), 1e-9);

    // A mesh without normals still yields a full vertex: the normal falls back to straight up, and
    // the tangent to the direction that stage x takes in the game.
    const GameVertex bare = to_game_vertex(turned, {.positions = {{1, 2, 3}}}, 0, 77);
    EXPECT_EQ(bare.normal, (Vec3{0, 0, 1}));
    EXPECT_LT(length(bare.tangent - Vec3{-std::sin(0.7), std::cos(0.7), 0}), 1e-12);
    EXPECT_EQ(bare.colour, 77u);
}

TEST(FitYaw, GrowsTheHostBoxAsLittleAsItCan) {
    const GameBox host{{0, 0, -5}, {100'000, 50'000, 5}};
    const std::vector<Vec2> road{{0, 0}, {3000, 0}};

    // The road needs 3000 m and a margin of 100 m at both ends, so it just meets the limit of 3200
    // m when laid along the longer side.
    const Fitted fitted = std::get<Fitted>(fit_yaw(road, host, 3200));
    EXPECT_NEAR(std::abs(std::sin(fitted.placement.yaw)), 1, 0.01) << "along the box's longer side";
    EXPECT_NEAR(fitted.box.max.y - fitted.box.min.y, 50'000, 1e-6);
    EXPECT_NEAR(fitted.placement.margin, 100, 1e-6);
    EXPECT_LT(length(fitted.placement.to_game_point({1500, 0, 0}).xy() - Vec2{50'000, 25'000}), 1e-6);

    // The refusal reports the size at 45 degrees, where the larger side is smallest: 200 + 3000 /
    // 1.414, about 2321 m, which is over 2000.
    const TooLarge refused = std::get<TooLarge>(fit_yaw(road, host, 2000));
    EXPECT_NEAR(refused.size_x, 200 + 3000 / std::sqrt(2.0), 1e-6);
    EXPECT_EQ(std::get<Fitted>(fit_yaw({}, host, 1000)).placement.origin_x, 50'000);
}

TEST(SplineCurves, KeepTheirOtherKeysAndMeasureInSinglePrecision) {
    const Json current = json(R"({"Version": 3, "Position": {"bIsLooped": true, "LoopKeyOffset": 1.0, "Other": 1}})");
    const SplineCurves open = build_spline_curves(current, std::vector<Vec3>{{0, 0, 0}, {3, 4, 0}}, false);
    EXPECT_NEAR(open.length, 5, 1e-12);
    EXPECT_EQ(open.value["Version"], 3);
    // An open curve loses both loop keys, which leaves Other and the new Points.
    EXPECT_EQ(open.value["Position"].size(), 2u);
    EXPECT_EQ(open.value["Position"]["Points"][1].text(),
              R"({"InVal":1.0,"OutVal":{"X":3.0,"Y":4.0,"Z":0.0},"ArriveTangent":{"X":3.0,"Y":4.0,"Z":0.0},)"
              R"("LeaveTangent":{"X":3.0,"Y":4.0,"Z":0.0},"InterpMode":"CIM_CurveAuto"})");
    // Ten steps for the one segment and a closing entry make 11. Entry 3 lies at 3/10 of the
    // length 5, hence distance 1.5 at key 0.3.
    EXPECT_EQ(open.value["ReparamTable"]["Points"].size(), 11u);
    EXPECT_EQ(open.value["ReparamTable"]["Points"][3].text(),
              R"({"InVal":1.5,"OutVal":0.3,"ArriveTangent":0.0,"LeaveTangent":0.0,"InterpMode":"CIM_Linear"})");

    const SplineCurves loop = build_spline_curves(Json(), std::vector<Vec3>{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, true);
    EXPECT_EQ(loop.value["Scale"]["bIsLooped"], true);
    // On a loop the last key precedes the first, and the tangent is half the way between the
    // neighbours: ((4, 0) - (4, 4)) / 2 = (0, -2).
    EXPECT_EQ(loop.value["Position"]["Points"][0]["LeaveTangent"], json(R"({"X": 0.0, "Y": -2.0, "Z": 0.0})"));
    EXPECT_EQ(loop.value["Rotation"]["Points"][0]["LeaveTangent"]["W"], 0.5);
    // The closing segment is the third, so entry 30 is the end of the table, at key 3.
    EXPECT_EQ(loop.value["ReparamTable"]["Points"][30]["OutVal"], 3.0);
}

SplineParams straight_wall(double length_cm) {
    return {{100, 200, 50}, {0, length_cm, 0}, {100, 200 + length_cm, 50}, {0, length_cm, 0}};
}

std::vector<std::optional<WallPlacement>> walls_of(const Route& route, const std::vector<SplineParams>& segments) {
    return build_walls(
        Axis::build(route), segments, [](double x, double) { return 110 - x / 10; }, turned);
}

TEST(Walls, StretchTheLongestSegmentsFirstAlongTheLeftSide) {
    SplineParams curved = straight_wall(900);
    curved.start_tangent = {900, 0, 0};
    const auto walls = walls_of(route_along(straight_line({0, 0, 0}, {24, 0, 0})),
                                {straight_wall(400), curved, straight_wall(800), straight_wall(20)});
    ASSERT_TRUE(walls[0] && walls[2]);
    // Segment 1 is the longest but bent by its start tangent, and segment 3 measures a mere 20 cm;
    // both stay unused.
    EXPECT_FALSE(walls[1] || walls[3]);
    EXPECT_EQ(walls[0]->piece.start, (Vec2{0, -10}));

    const WallPlacement& wall = *walls[2];
    EXPECT_EQ(wall.piece.end, (Vec2{24, 10}));
    EXPECT_NEAR(wall.scale, 3, 1e-9);
    // The ground is lowest at the far end, 110 - 2.4 = 107.6 m, which is 32860 in the game. The
    // segment's own base height of 50 is taken off, and the wall sinks 100 deeper.
    EXPECT_NEAR(wall.height_shift, 32860 - 100 - 50, 1e-6);
    // Scale, then turn, then translation: the order matters, because the scale and the turn act
    // about the origin and not about the segment's start.
    const Vec2 end = Vec2{100, 1000} * wall.scale;
    const Vec2 moved = end * std::cos(wall.turn) + left_of(end) * std::sin(wall.turn) + wall.translation;
    EXPECT_LT(length(turned.to_stage_point(moved) - Vec2{24, 10}), 1e-9);
}

TEST(Walls, LeaveASideRoadOpenAndSkipARoadOfNoLength) {
    const std::vector segments(10, straight_wall(1000));
    const auto count = [&](const Route& route) {
        return 10 - std::ranges::count(walls_of(route, segments), false, &std::optional<WallPlacement>::has_value);
    };
    Route route = route_along(straight_line({0, 0, 0}, {60, 0, 0}));
    EXPECT_EQ(count(route), 10);
    route.arms.push_back({.at = 15, .center = straight_line({30, 0, 0}, {30, 30, 0}), .width = 4});
    EXPECT_EQ(count(route), 9);
    EXPECT_EQ(count(route_along({{5, 5, 0}, {5, 5, 0}})), 0);
}

TEST(StageStatistics, CoverTheTimedPartWithTheSurfacesOfTheAxis) {
    Route route = route_along(straight_line({0, 0, 100}, {100, 0, 110}));
    std::fill(route.surface.begin() + 25, route.surface.end(), "asphalt");
    route.arms.push_back({.kind = ArmKind::Avant, .center = straight_line({0, 0, 100}, {-50, 0, 100}), .width = 4});
    const Axis axis = Axis::build(route);

    // The last argument multiplies the distances: 30 m and 45 m become 60 m and 90 m. The repeated
    // mark at 40 adds no empty sector.
    const StageStatistics statistics = *stage_statistics(axis, std::vector<double>{10, 40, 40, 85}, 2);
    EXPECT_THAT(statistics.sectors_km, testing::ElementsAre(0.06, 0.09));
    EXPECT_EQ(statistics.length_km, 0.15);
    EXPECT_EQ(statistics.start, (Vec2{10, 0}));
    EXPECT_DOUBLE_EQ(statistics.highest, 108.5);
    EXPECT_EQ(statistics.mean_width, 6);
    // Asphalt starts at point 25, x = 50, so it covers about 35 of the 75 timed metres; the
    // expected share is coarser than that ratio.
    EXPECT_EQ(statistics.paved_share, 0.5);
    EXPECT_FALSE(stage_statistics(axis, std::vector<double>{10, 10}, 1));
    EXPECT_FALSE(stage_statistics(axis, std::vector<double>{10, 20}, 0));

    const std::vector<Vec3> polyline = axis_polyline_game(axis, turned);
    // The polyline covers the whole main road, not the timed part: 100 m with a point each 10 m,
    // both ends included.
    ASSERT_EQ(polyline.size(), 11u);
    EXPECT_EQ(polyline.back(), turned.to_game_point({100, 0, 110}));
}

}  // namespace
}  // namespace marl::stage
