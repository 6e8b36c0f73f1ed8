/*
 * Draws a small road map in metres and checks what `shortest_path` and `chain_ways` make of it:
 * the points, the ways they run on, and the words and values of refusals. The fixture lays out
 * four ways, `through` turns metres into places and asks for a path, and `ids` reads the OSM ways
 * back from the result. The chaining test draws its own map, since there the order of the ways is
 * the route.
 */
#include "marl-geo/route/graph.hpp"

#include <gmock/gmock.h>

#include "marl-geo/route/request.hpp"
#include "marl-geo/tests/route/sketch_map.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using namespace test;
using namespace testing;

struct ShortestPath : Test {
    // Ids follow the order of these calls: the dead end is way 1, the main road 2, the detour 3,
    // and way 4, 2 km to the north, shares no node with them.
    ShortestPath() {
        map.add({{100, 0}, {100, -200}});  // A dead end, listed first so that a point on its junction snaps onto it.
        map.add({{0, 0}, {100, 0}, {200, 0}, {400, 0}, {500, 0}});
        map.add({{200, 0}, {300, 150}, {400, 0}});
        map.add({{0, 2000}, {100, 2000}});
    }

    GeoResult<RoadPath> through(std::initializer_list<Vec2> points) {
        return shortest_path(map.ways, map.places(points));
    }

    static std::vector<int64_t> ids(const RoadPath& path) { return osm_way_ids(path.segment_roads, path.roads); }

    SketchMap map;
};

TEST_F(ShortestPath, RunsBetweenTheSnappedPoints) {
    // The snapped ends and the nodes between them, at 450, 400, 200, 100 and 30, make five points.
    // From 400 to 200 way 2 takes 200 m, against some 361 m by way 3.
    const RoadPath straight = must(through({{450, 20}, {30, 10}}));
    ASSERT_EQ(straight.points.size(), 5u);
    EXPECT_NEAR(map.frame.to_local(straight.points.front()).x, 450, 1e-6);
    EXPECT_NEAR(map.frame.to_local(straight.points.back()).x, 30, 1e-6);
    // Both ends lie on one segment, so no node comes between them.
    EXPECT_EQ(must(through({{10, 5}, {60, 5}})).points.size(), 2u);
}

TEST_F(ShortestPath, TakesTheDetourOfAViaPoint) {
    const RoadPath path = must(through({{0, 0}, {300, 150}, {500, 0}}));
    // Way 2 stands twice because the path leaves it at 200 and rejoins it at 400. `segment_roads`
    // indexes `path.roads`, not `map.ways`, where way 2 has index 1.
    EXPECT_THAT(ids(path), ElementsAre(2, 3, 2));
    EXPECT_THAT(path.segment_roads, ElementsAre(0, 0, 1, 1, 0));
}

TEST_F(ShortestPath, AcceptsAViaPointRightOnAJunction) {
    const RoadPath path = must(through({{0, 0}, {100, 0}, {200, 0}}));
    // The via point snaps onto way 1, yet the path must neither list that way nor hold the
    // junction twice.
    EXPECT_EQ(path.points, map.places({{0, 0}, {100, 0}, {200, 0}}));
    EXPECT_THAT(ids(path), ElementsAre(2));
}

TEST_F(ShortestPath, SaysWhichPointIsWrong) {
    // Both points are too far here and the first is named. Two checks below, a start 2 cm closer
    // is within the 300 m, so the end is named instead.
    EXPECT_EQ(error_of(through({{-300.01, 0}, {0, 900}})), "départ : aucune voie roulable à moins de 300 m");
    EXPECT_THAT(error_of(through({{0, 0}, {0, 900}, {0, 900}})), StartsWith("point de passage 1 : "));
    EXPECT_THAT(error_of(through({{-299.99, 0}, {0, 900}})), StartsWith("arrivée : "));
    EXPECT_EQ(error_of(through({{0, 0}, {0, 2000}})),
              "aucun chemin roulable de A à B dans la carte (boîte A-B élargie d'1 km)");
    EXPECT_EQ(error_of(through({{0, 0}, {50, 0}, {0, 2000}})),
              "aucun chemin roulable du point 1 au point 2 dans la carte");
    // The via point is on the dead end, so going on to the end passes the junction at (100, 0)
    // again, which is the place shown.
    EXPECT_EQ(error_of(through({{0, 0}, {100, -100}, {500, 0}})),
              "le chemin repasse par (45.00000, 5.00127) : un point de passage est hors du tracé");
    // These snap to 50 and 50.5 on way 2, and half a metre counts as the same place.
    EXPECT_EQ(error_of(through({{50, 10}, {50.5, -10}})), "A et B sont au même endroit de la route");
}

/// Each refusal says why as a value too, with the points that it names by their numbers, so that no caller reads it
/// from the words.
TEST_F(ShortestPath, SaysWhyAsAValue) {
    using enum RouteRefusal::Kind;
    // Points are numbered from the start as 0, so the end is 1 when there is no via point.
    const std::tuple<std::vector<Vec2>, RouteRefusal::Kind, std::vector<size_t>, std::vector<std::string>> cases[] = {
        {{{-300.01, 0}, {0, 900}}, far_from_roads, {0}, {"300"}},
        {{{0, 0}, {0, 900}, {0, 900}}, far_from_roads, {1}, {"300"}},
        {{{-299.99, 0}, {0, 900}}, far_from_roads, {1}, {"300"}},
        {{{0, 0}, {0, 2000}}, no_path, {}, {}},
        {{{0, 0}, {50, 0}, {0, 2000}}, no_path_between, {1, 2}, {}},
        {{{0, 0}, {100, -100}, {500, 0}}, turns_back, {}, {}},
        {{{50, 10}, {50.5, -10}}, same_place, {}, {}},
    };
    for (const auto& [points, kind, named, figures] : cases) {
        std::vector<LatLon> places;
        for (const Vec2 point : points) places.push_back(map.frame.to_lat_lon(point));
        const auto path = shortest_path(map.ways, places);
        ASSERT_FALSE(path);
        ASSERT_TRUE(path.error().refusal) << path.error().detail;
        EXPECT_EQ(path.error().refusal->kind, kind) << path.error().detail;
        EXPECT_EQ(path.error().refusal->points, named) << path.error().detail;
        EXPECT_EQ(path.error().refusal->figures, figures) << path.error().detail;
    }
}

TEST(ChainWays, TurnsAndCutsWaysSoThatTheyFollowEachOther) {
    SketchMap map;
    map.add({{1, 0}, {0, 0}});
    map.add({{1, 0}, {2, 0}, {3, 0}});
    map.add({{2, 2}, {2, 1}, {2, 0}});
    // Way 1 is turned to end at (1, 0), way 2 is cut at (2, 0) where way 3 meets it, and way 3 is
    // turned to start there.
    const RoadPath path = must(chain_ways(map.ways));
    EXPECT_EQ(path.points, map.places({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
    EXPECT_THAT(path.segment_roads, ElementsAre(0, 1, 2, 2));

    // Way 3 is entered at (2, 0), so leaving from that same node would use none of it.
    map.add({{2, 0}, {9, 9}});
    EXPECT_EQ(error_of(chain_ways(map.ways)),
              "la voie 4 part du début de la voie 3 : celle-ci serait parcourue à vide");
    // Taking the way out lets the next one be number 4 again. It touches way 1, but only the way
    // just before it counts.
    map.ways.pop_back();
    map.add({{0, 0}, {9, 9}});
    EXPECT_EQ(error_of(chain_ways(map.ways)), "la voie 4 ne touche par aucun de ses bouts la voie 3");
}

}  // namespace
}  // namespace marl::geo
