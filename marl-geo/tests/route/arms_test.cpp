/*
 * Lays a small invented landscape under a straight stage and checks which neighbouring roads
 * become arms, where each is cut and what heights and bank it gets. The fixture's design() first
 * computes the elevation of the road itself, then hands its heights and bank to the arms, so the
 * arms depend on that result being in place. Tests shape the case beforehand, by adding ways to
 * the map or replacing the relief tile, and then read the arms, the road's elevation and the
 * collected notices.
 */
#include <gmock/gmock.h>

#include "marl-geo/route/arm_profiles.hpp"
#include "marl-geo/route/profile.hpp"
#include "marl-geo/route/smoothing.hpp"
#include "marl-geo/tests/route/sketch_map.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using namespace test;
using namespace testing;
using enum ArmKind;

/// A stage running east from x = 150 to x = 350 on a hillside that rises 5 % to the north and 2 % to the east.
struct Arms : Test {
    // The ground is a plane, so an exact height is known at any point. The way runs past both ends
    // of the stage, to x = 0 and x = 500, which leaves road to prolong on either side.
    Arms() {
        relief.sources.used_lidar = true;
        HeightRaster tile = HeightRaster::filled(relief_tile_area({0, 0}));
        for (size_t j = 0; j < 500; ++j) {
            for (size_t i = 0; i < 500; ++i) tile.at(i, j) = static_cast<float>(ground(tile.area.sample(i, j)));
        }
        set_tile(std::move(tile));
        map.add({{0, 250}, {200, 250}, {260, 250}, {300, 250}, {500, 250}}, {{"name", "Grand-Rue"}});
    }

    static double ground(Vec2 point) { return 0.02 * point.x + 0.05 * point.y; }

    void set_tile(HeightRaster heights) {
        // Tiles are shared as const, so a test that changes the ground copies the heights, edits
        // the copy and puts a whole new tile in place.
        relief.tiles[{0, 0}] = std::make_shared<const Elevation>(Elevation{std::move(heights), relief.sources});
    }

    std::vector<JunctionCandidate> junctions(Vec2 finish = {350, 250}) {
        return find_junctions(map.ways, must(shortest_path(map.ways, map.places({{150, 250}, finish}))), map.frame);
    }

    // The lift is added after the elevation is worked out, so it raises the road off the ground
    // without touching its bank. Structures go in twice: to the road's elevation and to the arms.
    std::vector<Arm> design(std::vector<Span> structures = {}, double lift_m = 0) {
        main = route_elevation(stations, relief, half_widths, lambda_for_cut(7, 1), 1, span_ranges(structures));
        for (double& height : main.smoothed) height += lift_m;
        return arm_profiles(build_arms(junctions(), map.ways, stations, half_widths),
                            {stations, main.smoothed, main.bank, half_widths, structures, 1}, relief,
                            [this](std::string_view line) { notices.emplace_back(line); });
    }

    SketchMap map;
    ReliefTiles relief;
    // The stage is 200 m long with a station each metre, so station i lies at x = 150 + i.
    std::vector<AxisPoint> stations = must(Curve::through({{150, 250}, {350, 250}})).sample_points();
    // Takes its size from the stations, which must therefore stay declared before it.
    std::vector<double> half_widths = std::vector<double>(stations.size(), 3);
    RouteElevation main;
    std::vector<std::string> notices;
};

TEST_F(Arms, ProlongBothEndsAndTiltLikeTheRoad) {
    const std::vector<Arm> arms = design();
    ASSERT_THAT(arms, ElementsAre(Field(&Arm::kind, Avant), Field(&Arm::kind, Apres)));
    // The way goes on for 150 m on either side, but an arm stops after 100 m: 150 - 100 = 50 here
    // and 350 + 100 = 450 at the other end.
    EXPECT_NEAR(arms[0].center.back().x, 50, 0.01);
    EXPECT_NEAR(arms[1].center.back().x, 450, 0.01);
    EXPECT_EQ(arms[1].at, 200u);
    // The road heads east, so its bank is the 5 % rise to the north; the 2 % to the east is its
    // gradient.
    EXPECT_THAT(main.bank, Each(DoubleNear(0.05, 1e-4)));
    for (const Arm& arm : arms) {
        EXPECT_THAT(arm.bank, Each(DoubleNear(0.05, 1e-4)));
        for (const Vec3& point : arm.center) EXPECT_NEAR(point.z, ground(point.xy()), 1e-3);
    }
}

TEST_F(Arms, OfALoopAreTracedOnceAndJoinedAtBothEnds) {
    // Leaves the stage at x = 200 and comes back at x = 260, which are stations 50 and 110.
    map.add({{200, 250}, {205, 275}, {255, 275}, {260, 250}});
    const std::vector<Arm> arms = design({}, 1);
    ASSERT_EQ(arms.size(), 3u);
    const Arm& loop = arms[2];
    EXPECT_EQ(loop.at, 50u);
    EXPECT_EQ(loop.back, 110u);
    const auto lift = [](Vec3 point) { return point.z - ground(point.xy()); };
    // With the road lifted by 1 m, both ends must meet it at 1 m above ground, while the middle of
    // the loop has come down to the ground.
    EXPECT_NEAR(lift(loop.center.front()), 1, 0.01);
    EXPECT_NEAR(lift(loop.center[loop.center.size() / 2]), 0, 0.01);
    EXPECT_NEAR(lift(loop.center.back()), 1, 0.01);
    EXPECT_THAT(notices, ElementsAre("routes qui la rejoignent : 1 embranchement(s), prolongement avant 1, après 1"));
}

TEST_F(Arms, AreCutOrDroppedWhereTheyDoNotFit) {
    map.add({{200, 250}, {200, 280}, {230, 280}, {230, 252}});  // Comes back beside the road.
    map.add({{260, 250}, {260, 240}});                          // Too short.
    map.add({{260, 250}, {290, 254}});                          // Never leaves the verge.
    map.add({{300, 250}, {300, 100}});                          // Next to the bridge.
    // The bridge starts at station 170, and the branch at x = 300 leaves from station 150, exactly
    // 20 m before it, which already counts as too near.
    const std::vector<Arm> arms = design({{Structure::Bridge, 170, 175}});
    // The two prolongations and the way that comes back; the other three ways give no arm.
    ASSERT_EQ(arms.size(), 3u);
    // The way itself goes down to y = 252, but the arm ends near 261.5, before it reaches the
    // road.
    EXPECT_NEAR(arms[2].center.back().y, 250 + 3 + 3 + 5 + 0.5, 0.6);
    EXPECT_EQ(arms[2].bank.size(), arms[2].center.size());
    EXPECT_THAT(notices, ElementsAre(EndsWith("route posée) : 1"),
                                     "embranchements laissés (à moins de 20 m d'un pont ou d'un tunnel) : 150 m", _));
}

TEST_F(Arms, KnowWhichRoadOfTheStageTheyCarryOn) {
    // The stage turns north at (300, 250), where Grand-Rue, way 0, goes straight on east. It ends
    // at (300, 350), where way 1 bends from due north to the direction (100, 30).
    map.add({{300, 250}, {300, 350}, {400, 380}});
    map.add({{300, 350}, {300, 480}});
    const auto found = junctions({300, 350});
    // The stage ends where its own way turns by 73°, so the straight road beyond is a mere branch.
    EXPECT_THAT(found,
                ElementsAre(Field(&JunctionCandidate::kind, Avant),
                            AllOf(Field(&JunctionCandidate::way, 0), Field(&JunctionCandidate::continues, Avant)),
                            AllOf(Field(&JunctionCandidate::way, 1), Field(&JunctionCandidate::continues, Avant)),
                            AllOf(Field(&JunctionCandidate::way, 2), Field(&JunctionCandidate::kind, Embranchement),
                                  Field(&JunctionCandidate::continues, std::nullopt))));
}

TEST_F(Arms, TheRoadItselfGoesStraightOverGapsAndStructures) {
    HeightRaster tile = relief.tiles.at({0, 0})->heights;
    for (size_t j = 240; j < 260; ++j) {
        // An 8 m dip under the bridge, whose stations 100 to 120 span x = 250 to 270.
        for (size_t i = 250; i < 270; ++i) tile.at(i, j) -= 8;
        // No height is known at the very start, so stations 0 to 3 take that of station 4, the
        // first one that has any.
        for (size_t i = 140; i < 153; ++i) tile.at(i, j) = NAN;
    }
    set_tile(std::move(tile));
    std::ignore = design({{Structure::Bridge, 100, 120}});
    EXPECT_EQ(main.heights[0], main.heights[4]);
    // Four stations for the gap and 59 around the bridge, more than the 21 it covers itself.
    EXPECT_EQ(std::ranges::count(main.flags, 1), 4 + 59);
    // Station 110 is the middle of the bridge. The plane is at 0.02 * 260 + 0.05 * 250 = 17.7 m
    // there, while the dug ground lies at 9.7 m.
    EXPECT_NEAR(main.smoothed[110], ground({260, 250}), 1e-3);
}

}  // namespace
}  // namespace marl::geo
