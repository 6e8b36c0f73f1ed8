#include "marl-geo/route/pipeline.hpp"

#include "marl-base/text.hpp"
#include "marl-geo/data/overpass.hpp"
#include "marl-geo/route/request.hpp"
#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using namespace test;
using namespace testing;
using standin::Fault;
namespace valley = standin::valley;

/// Without photos or trees, which take the longest to make.
struct Pipeline : WithServices {
    Pipeline() {
        service.misbehave("ORTHO", Fault::Fail);
        service.misbehave("MNH", Fault::Fail);
    }

    GeoResult<DesignedRoute> between(double from_m, double to_m) {
        return route_from_osm(context, {RouteRequest::Points{on_road(from_m), {}, on_road(to_m)}});
    }

    GeoResult<DesignedRoute> along(std::vector<int64_t> ids) {
        // The stray blanks are there to be cleaned: the route must come out named "Mon col".
        return route_from_osm(context, {RouteRequest::Ways{std::move(ids)}, " Mon\t col "});
    }

    /// The road as it was built, under a centre point.
    static valley::Roadside truth(const DesignedRoute& route, size_t station) {
        // A station is in metres around the route's own origin, so it goes through latitude and
        // longitude to reach the valley's coordinates.
        const auto [lat, lon] = LocalFrame::at(route.origin).to_lat_lon(route.center[station].xy());
        return valley::roadside(valley::point_of({lat, lon})).value();
    }
};

TEST_F(Pipeline, FindsTheCarriagewayThatTheMapMisses) {
    // A hairpin of a road 4.6 m wide, mapped up to 2 m off and with the 6 m of its class.
    const DesignedRoute route = must(between(2900, 3500));
    ASSERT_NEAR(route.length, 600, 10);
    double total_offset_m = 0;
    // Leaves out 30 stations at each end. Adding to `i` rather than subtracting from the size
    // keeps a short route from wrapping below zero.
    for (size_t i = 30; i + 30 < route.center.size(); ++i) {
        const valley::Roadside built = truth(route, i);
        // The distance beyond the edge is negative on the road, and −2.3, half of 4.6 m, is its
        // middle. So the sum grows with the distance from the middle, and the bound of −0.9 below
        // allows 1.4 m of it.
        total_offset_m += built.beyond_edge_m + 2.3;
        ASSERT_LT(built.beyond_edge_m, -0.9) << i;
        ASSERT_NEAR(route.center[i].z, built.level, 0.1) << i;
        // The tolerance ends at 5.3 m, so the 6 m of the road's class would not pass.
        ASSERT_NEAR(route.width[i], 4.6, 0.7) << i;
    }
    EXPECT_LT(total_offset_m / route.length, 0.4);
    EXPECT_EQ(route.name, "Route du Col des Aigrettes");
    EXPECT_NEAR(route.profile.lambda, 1.54, 0.01);
    EXPECT_LT(route.profile.ypp_p95, 0.005);
    EXPECT_THAT(route.attribution,
                ElementsAre(HasSubstr("OpenStreetMap"), HasSubstr("LiDAR HD"), HasSubstr("RGE ALTI")));
}

TEST_F(Pipeline, StaysOnTheMapWithoutLidarAndStillCrossesTheGorge) {
    service.misbehave("MNT", Fault::Fail);
    const DesignedRoute route = must(between(1200, 1450));
    EXPECT_THAT(notices, Each(Not(StartsWith("axe recalé"))));
    // Without this height source the profile is smoothed with a far larger lambda than the 1.54 of
    // the test above.
    EXPECT_NEAR(route.profile.lambda, 32.5, 0.5);
    ASSERT_THAT(route.structures, ElementsAre(Field(&Span::kind, Structure::Bridge)));
    // Halfway between the ends of the bridge, where the height must be that of the built deck to
    // within a metre.
    const size_t middle = (route.structures[0].from + route.structures[0].to) / 2;
    EXPECT_NEAR(route.center[middle].z, truth(route, middle).level, 1);
}

TEST_F(Pipeline, FollowsWayIdsEvenWithoutTheRoadsAround) {
    const DesignedRoute route = must(along({105}));
    EXPECT_EQ(route.name, "Mon col");
    // The span's `to` is the last station itself, not one past it.
    EXPECT_THAT(route.structures, ElementsAre(Span{Structure::Tunnel, 0, route.center.size() - 1}));
    EXPECT_EQ(route.arms.size(), 2u);

    // Puts the answer for way 109 in the cache first. Once the service fails, the way can still be
    // read, and only the request for the roads around it is lost, which costs the arms and leaves
    // a notice.
    must(overpass_fetch(context, ways_by_id_query(std::vector<int64_t>{109})));
    service.misbehave("interpreter", Fault::Fail);
    EXPECT_TRUE(must(along({109})).arms.empty());
    EXPECT_THAT(notices, Contains(EndsWith("HTTP 503 ; pas de routes qui la rejoignent")));
}

TEST_F(Pipeline, RefusesWhatCannotBeAStage) {
    EXPECT_EQ(error_of(along({})), "aucune voie");
    EXPECT_EQ(error_of(along({101, 7})), "voie OSM 7 introuvable (ou donnée deux fois)");
    // A way given twice gets the same words as an unknown one.
    EXPECT_EQ(error_of(along({101, 101})), "voie OSM 101 introuvable (ou donnée deux fois)");
    EXPECT_EQ(error_of(between(100, 140)), "route trop courte (40 m)");
    // The two points are 0.01° of latitude apart, about 1.1 km, so the length is no reason to
    // refuse this way. The message names the second of them.
    service.answer_with("interpreter", {200, R"({"elements":[{"type":"way","id":1,"nodes":[1,2],
        "geometry":[{"lat":51.19,"lon":2},{"lat":51.2,"lon":2}]}]})"});
    EXPECT_THAT(error_of(along({1})), StartsWith("route hors de France (51.2000, 2.0000) : "));
    // Each says why as a value too, with the place or the length that its words show.
    const auto refusal = [](const auto& result) {
        const auto& said = result.error().refusal;
        return said ? format("{} {}", int(said->kind), join(said->figures, "|")) : std::string("none");
    };
    EXPECT_EQ(refusal(along({1})), format("{} 51.2000, 2.0000", int(RouteRefusal::Kind::outside_france)));
    EXPECT_EQ(refusal(between(100, 140)), format("{} 40", int(RouteRefusal::Kind::too_short)));
    EXPECT_EQ(refusal(along({101, 7})), "none");
}

TEST_F(Pipeline, AsksForTheRoadsOfARoundedBoxInFranceOnly) {
    const std::vector<LatLon> abroad{{45, 5}, {41.2, 5}};
    // The end is judged before the via points: the second of `abroad` is outside too, but is named
    // only once the end is in France.
    EXPECT_THAT(error_of(route_a_to_b(context, {45, 5}, abroad, {45, 9.8})),
                StartsWith("(45.0000, 9.8000) hors de France"));
    EXPECT_THAT(error_of(route_a_to_b(context, {45, 5}, abroad, {46, 5})),
                StartsWith("(41.2000, 5.0000) hors de France"));
    // Refused places must not cost a request. The count also takes the requests, so the one read
    // below is the first sent after it.
    EXPECT_EQ(request_count(), 0u);
    EXPECT_FALSE(route_a_to_b(context, {45, 5}, {}, {45.05, 5.05}));
    // The box from (45, 5) to (45.05, 5.05) grows by 1 km, about 0.009° of latitude and 0.0127° of
    // longitude, then is rounded outwards to hundredths: 4.9873 becomes 4.98 and 5.0627 becomes
    // 5.07.
    EXPECT_THAT(service.take_requests().at(0).field("data"),
                EndsWith(R"(|track)(_link)?$"](44.990000,4.980000,45.060000,5.070000);out geom;)"));
}

}  // namespace
}  // namespace marl::geo
