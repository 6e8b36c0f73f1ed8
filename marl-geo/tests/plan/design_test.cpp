/*
 * Builds small plans in code and checks what the planner makes of them: the assembled axis, the
 * refusal texts and the renumbering of routing errors. Plans drawn in metres are converted to
 * latitude and longitude by drawn_plan, then refusal_of runs the whole design and returns its
 * error text. The routing tests need no plan, since they pass a message or a structured refusal
 * straight to renumber_routing_error with the run of points it came from.
 */
#include "marl-geo/plan/design.hpp"

#include <gmock/gmock.h>

#include "marl-geo/plan/axis.hpp"
#include "marl-geo/plan/routing_error.hpp"
#include "marl-geo/plan/world.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using test::error_of;

/// A plan drawn through points of a generated world, in metres.
PlanDocument drawn_plan(const std::vector<Vec2>& points) {
    PlanDocument plan;
    for (const Vec2 point : points) plan.points.push_back(world_coordinates.to_lat_lon(point));
    // A plan has one tronçon for each interval, so one fewer than its points; `points` must not be
    // empty, or the subtraction wraps round.
    plan.troncons.assign(points.size() - 1, {TronconMode::Dessin});
    plan.monde = Monde{7, 80, 1200, 0.4};
    return plan;
}

/// The context has no agent, so nothing can be fetched.
std::string refusal_of(const PlanDocument& plan) {
    GeoContext context;
    // The callback doubles as a check: a notice on any subject but reopened bends fails the test.
    context.notice = [](std::string_view text) { EXPECT_THAT(text, testing::StartsWith("virages dessinés")); };
    return error_of(design_plan(context, plan, std::nullopt, nullptr));
}

TEST(Axis, StationsCarryTheirTronconAndItsRoad) {
    PlanDocument plan = drawn_plan({{0, 0}, {100, 0}, {100.5, 0}, {300, 0}});
    // Tronçon 1 nominally covers only the 0.5 m from x = 100 to x = 100.5. Since the point at
    // 100.5 is dropped, it runs on to x = 300 and tronçon 2 gets no station, so station 200 is
    // dirt.
    plan.troncons[1] = {TronconMode::Dessin, 8, "dirt"};
    const AssembledAxis axis = test::must(assemble_axis({}, plan, Recentring::On));
    ASSERT_EQ(axis.stations.size(), 301U);
    // The comparison is exact: the end of the track is the plan's own last point, not one that
    // went through metres and back.
    EXPECT_EQ(axis.track.path.points.back(), plan.points.back());
    EXPECT_EQ(axis.road_at(98).width, 5.5);
    EXPECT_EQ(axis.road_at(98).surface, "asphalt");
    EXPECT_EQ(axis.station_troncon[200], 1U) << "the third point is too near the second to count";
    EXPECT_EQ(axis.road_at(200).surface, "dirt");
}

TEST(Axis, RefusesWhatIsNoRoad) {
    EXPECT_EQ(refusal_of(drawn_plan({{0, 0}, {0.5, 0}})), "tronçon 1 : ses deux bouts sont au même endroit");
    // The message rounds the length, so 49.4 m reads as 49.
    EXPECT_EQ(refusal_of(drawn_plan({{0, 0}, {49.4, 0}})), "route trop courte (49 m)");
    PlanDocument followed = drawn_plan({{0, 0}, {500, 0}});
    followed.troncons[0].mode = TronconMode::Route;
    EXPECT_EQ(refusal_of(followed), "un monde inventé n'a pas de routes à suivre");
}

TEST(Axis, ALineAcrossTheGlobeIsRefusedBeforeItIsSampled) {
    PlanDocument plan;
    // 251 pairs make 502 points and 501 intervals, the most that a plan file may hold. Without a
    // `monde` the plan is on real ground, where the place of each point matters.
    for (int i = 0; i < 251; ++i) plan.points.insert(plan.points.end(), {{45, 4}, {-80, -170}});
    plan.troncons.assign(501, {TronconMode::Dessin});
    EXPECT_EQ(refusal_of(plan),
              "(-80.0000, -170.0000) hors de France : seul le relief de l'IGN est branché pour l'instant");
    // The far points now pass the check on place. Each of the 501 legs is about 974 km, which
    // gives the 487798 km of the message.
    for (size_t i = 1; i < plan.points.size(); i += 2) plan.points[i] = {51, -5};
    EXPECT_EQ(refusal_of(plan), "route dessinée trop longue : 487798 km, 200 au plus");
}

TEST(Design, RefusesARouteThatTheStageBuildCouldNotRead) {
    // The near photo, at 0.5 m, holds 16000² cells: 8 km less its margins of 200 m on each side.
    EXPECT_EQ(refusal_of(drawn_plan({{0, 0}, {7699, 7699}})), "terrain trop grand : 7.7 × 7.7 km, 7.5 × 7.5 au plus");
    // The largest size allowed depends on the shape: 10.7 × 5.3 keeps the 2 to 1 proportion of the
    // refused 20 × 10.
    EXPECT_EQ(refusal_of(drawn_plan({{0, 0}, {20000, 10000}})), "terrain trop grand : 20 × 10 km, 10.7 × 5.3 au plus");

    std::vector<Vec2> laps;
    // Steps of 60 degrees trace a hexagon whose sides equal its 1000 m radius, and 210 of them
    // make 35 laps. The laps stay within 2 km, so the length is refused and not the terrain's
    // size.
    for (int k = 0; k <= 210; ++k) laps.push_back({1000 * std::cos(k * pi / 3), 1000 * std::sin(k * pi / 3)});
    // 210 sides of 1 km, rounded off at the corners.
    EXPECT_THAT(refusal_of(drawn_plan(laps)), testing::AllOf(testing::StartsWith("route dessinée trop longue : 21"),
                                                             testing::EndsWith(" km, 200 au plus")));
}

TEST(RoutingError, NamesThePointsOfThePlan) {
    const std::pair<std::string, std::string> cases[] = {
        {"départ : loin", "point de passage 2 : loin"},
        {"arrivée : loin", "point de passage 5 : loin"},
        {"point de passage 1 : loin", "point de passage 3 : loin"},
        {"point de passage x : loin", "point de passage x : loin"},
        {"aucun chemin roulable de A à B dans la boîte", "aucun chemin roulable du point 2 au point 5 dans la carte"},
        {"aucun chemin roulable du point 1 au point 2 ici", "aucun chemin roulable du point 3 au point 4 ici"},
    };
    for (const auto& [message, renumbered] : cases) {
        // The run starts at point 2, so the router's point 1 is the plan's point 3, its start is
        // point 2 and its end point 5. Text without a readable number stays as it is.
        EXPECT_EQ(renumber_routing_error(message, {2, 5}, 6), renumbered);
        // A run over the whole plan already has the plan's numbering.
        EXPECT_EQ(renumber_routing_error(message, {0, 6}, 6), message);
    }
    // The start keeps its name when the run begins at point 0, and the end does when the run
    // reaches the last point, here 6.
    EXPECT_EQ(renumber_routing_error("départ : loin", {0, 2}, 6), "départ : loin");
    EXPECT_EQ(renumber_routing_error("arrivée : loin", {2, 6}, 6), "arrivée : loin");
}

/// The points that a refusal names are numbered as in the plan, as its words are.
TEST(RoutingError, NumbersTheRefusalsPointsAsInThePlan) {
    using enum RouteRefusal::Kind;
    // For a partial run, no_path also changes kind: it has no points of its own and becomes
    // no_path_between with both ends of the run. The figures are never renumbered.
    const std::tuple<RouteRefusal, RouteRefusal, RouteRefusal> cases[] = {
        // The router's, then as the run from point 2 to point 5 of 6 gives it, then as the whole plan.
        {{far_from_roads, {0}, {"300"}}, {far_from_roads, {2}, {"300"}}, {far_from_roads, {0}, {"300"}}},
        {{far_from_roads, {3}, {"300"}}, {far_from_roads, {5}, {"300"}}, {far_from_roads, {3}, {"300"}}},
        {{no_path}, {no_path_between, {2, 5}}, {no_path}},
        {{no_path_between, {1, 2}}, {no_path_between, {3, 4}}, {no_path_between, {1, 2}}},
        {{same_place}, {same_place}, {same_place}},
    };
    const auto renumbered = [](const RouteRefusal& refusal, const TronconRun& run) {
        return *renumber_routing_error(geo_refusal("mots", refusal).error(), run, 6).refusal;
    };
    // Kind, points and figures are flattened into one string, so that a single comparison covers
    // all three and a failure prints them.
    const auto text = [](const RouteRefusal& refusal) {
        return format("{} {} {}", int(refusal.kind), Json::array_of(refusal.points).text(),
                      Json::array_of(refusal.figures).text());
    };
    for (const auto& [routed, in_run, whole] : cases) {
        EXPECT_EQ(text(renumbered(routed, {2, 5})), text(in_run));
        EXPECT_EQ(text(renumbered(routed, {0, 6})), text(whole));
    }
    // An error that carries only words must not gain a structured refusal by being renumbered.
    EXPECT_FALSE(renumber_routing_error(GeoError(GeoError::Kind::Message, "départ : loin"), {2, 5}, 6).refusal);
}

}  // namespace
}  // namespace marl::geo
