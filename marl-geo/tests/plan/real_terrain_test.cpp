#include <gmock/gmock.h>

#include <algorithm>

#include "marl-base/grid.hpp"
#include "marl-geo/plan/axis.hpp"
#include "marl-geo/plan/design.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-geo/route/pipeline.hpp"
#include "marl-geo/tests/services.hpp"

namespace marl::geo {
namespace {

using test::must;
using testing::Contains;
using testing::HasSubstr;

/// A place on the valley's main road, or `north_m` north of it.
LatLon place(double along_m, double north_m = 0) {
    const auto road = standin::valley::main_road_place(along_m);
    // Only the latitude moves, so the offset is due north whatever the direction of the road.
    return {road.lat + north_m / metres_per_degree, road.lon};
}

/// Along the road past a side street, a drawn detour, and along the road again.
PlanDocument mixed_plan() {
    // The stretches end at roughly 70, 250, 340, 430 and 520 m along the route. The edit at 340 m
    // therefore lowers the top of the detour, and the station numbers in the tests below follow
    // from these lengths.
    return {.points = {place(450), place(520), place(700), place(780, 40), place(860), place(950)},
            .troncons = {{TronconMode::Route, 9}, {}, {TronconMode::Dessin}, {TronconMode::Dessin, 4, "dirt"}, {}},
            .profil = {{340, -2, 100}}};
}

struct RealTerrain : WithServices {
    // The design still has to succeed without the photos, since design() unwraps its result.
    RealTerrain() {
        service.misbehave("ORTHOPHOTOS", standin::Fault::Fail);  // photos are slow to make and play no part here
    }

    DesignedRoute design(const PlanDocument& plan) { return must(design_plan(context, plan, std::nullopt, nullptr)); }
};

TEST_F(RealTerrain, ADrawnRunEasesIntoItsNeighbours) {
    const AssembledAxis axis = must(assemble_axis(context, mixed_plan(), Recentring::Off));
    // Assembling the axis may ask for the road map only; heights and images belong to later steps.
    for (const auto& request : service.take_requests()) EXPECT_THAT(request.target, HasSubstr("interpreter"));

    const std::vector<Vec2> line = axis.frame.to_local(axis.track.path.points);
    // Each segment of the track names its tronçon, so there is one entry fewer than there are
    // points.
    ASSERT_EQ(axis.track.segment_troncon.size(), line.size() - 1);
    // The detour leaves the road at about 45°; the road's own direction takes up half of that.
    for (size_t i = 1; i + 1 < line.size(); ++i) {
        const Vec2 before = line[i] - line[i - 1];
        const Vec2 after = line[i + 1] - line[i];
        // A cosine above 0.9 allows a turn of at most about 26 degrees at any point.
        EXPECT_GT(dot(before, after) / (length(before) * length(after)), 0.9) << i;
    }
    std::vector<size_t> troncons = axis.station_troncon;
    // Removes only neighbouring repeats: a tronçon that came back later on the axis would show up
    // twice and fail the test.
    troncons.erase(std::unique(troncons.begin(), troncons.end()), troncons.end());
    EXPECT_THAT(troncons, testing::ElementsAre(0, 1, 2, 3, 4));
}

TEST_F(RealTerrain, AMixedPlanKeepsItsRoadsAndCarriesItsDrawnPart) {
    const DesignedRoute route = design(mixed_plan());
    EXPECT_EQ(route.name, "Route de la Combe");
    // Drawn stretches follow no way and must not leave a 0 among the identifiers.
    EXPECT_THAT(route.osm_ways, testing::AllOf(Contains(standin::valley::first_way_id), testing::Not(Contains(0))));
    EXPECT_THAT(route.attribution.at(0), HasSubstr("OpenStreetMap"));
    EXPECT_THAT(route.arms, Contains(testing::Field(&Arm::name, "Rue du Lavoir")));
    // Station 30 is in the first stretch, with its own width of 9; 300 is in the drawn one that
    // gives no width, and 390 in the dirt one that asks for 4.
    EXPECT_NEAR(route.width[30], 9, 1e-9);
    EXPECT_NEAR(route.width[300], 6, 1e-9) << "inherited from the road that the drawing leaves";
    EXPECT_NEAR(route.width[390], 4, 1e-9);
    EXPECT_EQ(route.surface[390], "dirt");

    const HeightRaster& terrain = route.rasters.terrain;
    // These 140 stations lie almost wholly on the drawn part, where the ground has to be shaped to
    // the road.
    for (const Vec3 point : std::span(route.center).subspan(270, 140)) {
        // Dividing the distance from sample (0, 0) by the step gives fractional grid indices, the
        // form that bilinear takes here.
        const Vec2 cell = (point.xy() - terrain.area.sample(0, 0)) / terrain.area.step;
        ASSERT_NEAR(bilinear(terrain.cells, terrain.area.nx, terrain.area.ny, cell.x, cell.y), point.z, 0.3);
    }
}

TEST_F(RealTerrain, ADrawnPlanOwesNothingToTheRoadMap) {
    const DesignedRoute route =
        design({.points = {place(450, 50), place(550, 60)}, .troncons = {{TronconMode::Dessin}}});
    EXPECT_EQ(route.name, "Route dessinée");
    EXPECT_TRUE(route.arms.empty() && route.osm_ways.empty());
    // Each matches an empty list too, so the list is also required to hold something.
    EXPECT_THAT(route.attribution, testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(HasSubstr("IGN"))));
}

TEST_F(RealTerrain, APlanThatOnlyFollowsRoadsIsAnOrdinaryRoute) {
    // Empty braces leave a tronçon in its default mode, which follows roads. Such a plan must give
    // the very text that route_from_osm gives for the same three places.
    const DesignedRoute planned = design({"Combe", {place(450), place(500), place(550)}, {{}, {}}});
    const RouteRequest request{RouteRequest::Points{place(450), {place(500)}, place(550)}, "Combe"};
    EXPECT_EQ(route_json_text(planned), route_json_text(must(route_from_osm(context, request))));
}

TEST_F(RealTerrain, ARoutingErrorNamesThePointOfThePlan) {
    PlanDocument plan = mixed_plan();
    // Point 4 starts the last followed stretch, so the router sees it as its departure. The
    // message must use the plan's number instead.
    plan.points[4] = place(860, -900);
    EXPECT_EQ(test::error_of(assemble_axis(context, plan, Recentring::Off)),
              "point de passage 4 : aucune voie roulable à moins de 300 m");
}

TEST_F(RealTerrain, APlanLongerThanAStageHoldsIsRefusedBeforeAnyFetch) {
    const LatLon start = place(450);
    // 1.75 degrees of latitude are about 195 km, so going there and coming back makes 390 km.
    const LatLon far_north{start.lat + 1.75, start.lon};
    const std::string refusal = "route dessinée trop longue : 390 km, 200 au plus";
    // Drawn there and back, then the same along roads: A and B are close, the via point is not.
    PlanDocument plan{.points = {start, far_north, place(1450)}, .troncons = {{TronconMode::Dessin}, {}}};
    EXPECT_EQ(test::error_of(assemble_axis(context, plan, Recentring::Off)), refusal);
    EXPECT_EQ(test::error_of(design_plan(context, plan, std::nullopt, nullptr)), refusal);
    plan.troncons = {{}, {}};
    EXPECT_EQ(test::error_of(assemble_axis(context, plan, Recentring::On)), refusal);
    // A plan that only follows roads is designed as an ordinary route, so the limit is checked on
    // that path as well.
    EXPECT_EQ(test::error_of(design_plan(context, plan, std::nullopt, nullptr)), refusal) << "an ordinary route";
    EXPECT_EQ(request_count(), 0U);
    EXPECT_TRUE(cache_files().empty());
}

}  // namespace
}  // namespace marl::geo
