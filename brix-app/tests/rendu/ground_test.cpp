/*
 * Checks how the preview turns a route into a road network and works out the height of the ground
 * on and beside it. The tests build small roads and flat terrains by hand, so each expected height
 * can be worked out on paper. Building a network either succeeds or refuses the route with a
 * message, while height queries blend the roads with nested terrains and fill a list of road hits
 * that the caller passes in.
 */
#include "brix-app/rendu/ground.hpp"

#include <gmock/gmock.h>

#include "marl-stage/corridor/route.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace brix::app {
namespace {

using test::must;

FloatGrid level_grid(double half_side, double height) {
    return standin::raster_of({-half_side, -half_side}, {half_side, half_side}, 20,
                              [=](double, double) { return height; });
}

PreviewRoad road_through(std::initializer_list<Vec3> positions, double bank = 0) {
    PreviewRoad road;
    for (const Vec3 position : positions) road.push_back({.position = position, .width = 6, .bank = bank});
    return road;
}

TEST(RoadNetwork, RefusesSegmentsWhoseCellsAddUpToTooMany) {
    // A million cells a segment, and always the same ones.
    PreviewRoad to_and_fro(70);
    // The 70 points make 69 segments over one diagonal: the distinct cells stay those of a single
    // segment, so only a limit on the sum can refuse this road.
    for (size_t i = 1; i < to_and_fro.size(); i += 2) to_and_fro[i].position = {8000, 8000, 0};
    const auto network = RoadNetwork::build({to_and_fro});
    ASSERT_FALSE(network);
    EXPECT_EQ(network.error(), "route.json : trop de points");
}

// The segments' x ranges follow one another (0 to 11585, 20000, 31585), so they share hardly a
// cell, unlike the road that runs to and fro.
TEST(RoadNetwork, RefusesAnIndexOfTooManyDistinctCells) {
    // Three squares of about two million cells each: far fewer entries than allowed, but too many cells.
    const auto network =
        RoadNetwork::build({road_through({{0, 0, 0}, {11585, 11585, 0}, {20000, 0, 0}, {31585, 11585, 0}})});
    ASSERT_FALSE(network);
    EXPECT_EQ(network.error(), "route.json : trop de points");
}

TEST(RoadNetwork, DrawsSealedWhatTheGameMakesSealed) {
    // Each word with the look that it must get; every sealed word is drawn sealed, as the build makes it.
    const std::pair<std::string_view, RoadSurface> cases[] = {
        {"asphalt", RoadSurface::Asphalt},
        {"chipseal", RoadSurface::Asphalt},
        {"wood", RoadSurface::Asphalt},
        {"metal", RoadSurface::Asphalt},
        {"sett", RoadSurface::Paving},
        {"concrete", RoadSurface::Paving},
        {"cobblestone", RoadSurface::Paving},
        {"concrete:plates", RoadSurface::Paving},
        {"gravel", RoadSurface::Gravel},
        {"compacted", RoadSurface::Gravel},
        {"dirt", RoadSurface::Earth},
        {"ice", RoadSurface::Snow},
        {"", RoadSurface::Gravel},
    };
    Json route = Json::object({{"center", Json::array()}, {"width", Json::array()}, {"surface", Json::array()}});
    for (size_t i = 0; i < std::size(cases); ++i) {
        route.entry("center").push(Json::array({10.0 * static_cast<double>(i), 0.0, 0.0}));
        route.entry("width").push(6.0);
        route.entry("surface").push(cases[i].first);
    }
    const RoadNetwork network = must(read_roads(route));
    ASSERT_EQ(network.roads().size(), 1u);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto [word, look] = cases[i];
        const RoadSurface drawn = network.roads()[0][i].surface;
        EXPECT_EQ(drawn, look) << word;
        // Ties the table to the stage's own rule, so that a surface whose paving changes there
        // fails here too.
        EXPECT_EQ(drawn == RoadSurface::Asphalt || drawn == RoadSurface::Paving, stage::is_paved(word)) << word;
    }
}

TEST(PreviewGround, EachTerrainFadesIntoTheNext) {
    PreviewGround ground{
        .terrain = level_grid(100, 10), .far_terrain = level_grid(1000, 20), .horizon_terrain = level_grid(2000, 40)};
    // At 80 the height is halfway between 10 and 20, at 850 halfway between 20 and 40; 9000 lies
    // beyond the last grid, which still answers 40.
    for (const auto& [x, height] : {std::pair(50, 10), {80, 15}, {500, 20}, {850, 30}, {1500, 40}, {9000, 40}}) {
        EXPECT_DOUBLE_EQ(terrain_height(ground, {static_cast<double>(x), 0}), height) << x;
    }
    // Cells without a height must neither spread NaN nor count in the range: the far terrain's 20
    // takes over.
    std::ranges::fill(ground.terrain.cells, NAN);
    EXPECT_EQ(terrain_height(ground, {0, 0}), 20);
    EXPECT_EQ(height_range(ground).lowest, 20);
}

TEST(PreviewGround, CrossSectionOfABankedRoad) {
    const PreviewGround ground{must(RoadNetwork::build({road_through({{-50, 0, 100}, {50, 0, 100}}, 0.02)})),
                               level_grid(200, 98)};
    // The bank adds 0.02 per metre of offset: 2 gives 100.04. At 4.5 the banked plane would be at
    // 100.09 and the ground lies 0.25 lower; from there it runs down to the terrain's 98 at 12.5,
    // with 98.92 halfway.
    const std::pair<double, double> heights[] = {
        {0, 100}, {2, 100.04}, {-3, 99.94}, {3.75, 99.95}, {4.5, 99.84}, {8.5, 98.92}, {12.5, 98}, {-100, 98},
    };
    RoadHits hits;
    for (const auto& [y, height] : heights) EXPECT_NEAR(preview_ground_height(ground, {0, y}, hits), height, 1e-9) << y;
}

TEST(PreviewGround, TheNearerEdgeOfTwoRoadsGivesTheHeight) {
    // The first road repeats its last point, a segment of no length that must not upset the
    // result.
    const PreviewGround ground{must(RoadNetwork::build({road_through({{-50, 0, 100}, {5, 0, 100}, {5, 0, 100}}),
                                                        road_through({{0, -50, 101}, {0, 50, 101}})})),
                               level_grid(200, 98)};
    RoadHits hits;
    // Both roads, 3 to each side, cover this point; it is 2 from the first centre line and 1 from
    // the second, whose 101 wins.
    EXPECT_EQ(preview_ground_height(ground, {1, -2}, hits), 101);
    EXPECT_THAT(hits, testing::ElementsAre(testing::Field(&RoadHit::offset, -2), testing::Field(&RoadHit::offset, -1)));
    EXPECT_EQ(preview_ground_height(ground, {6, 0}, hits), 100);
    // One past the road's end, the station stops at its length, from -50 to 5; a hit left from the
    // earlier query would say 51.
    EXPECT_EQ(hits[0].station, 55);
}

}  // namespace
}  // namespace brix::app
