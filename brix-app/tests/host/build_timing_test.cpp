// A build that the game would time too short is refused when it is asked for, by the rule that the page warns with.

#include <gtest/gtest.h>

#include <functional>

#include "brix-app/tests/test_app.hpp"
#include "marl-geo/data/frame.hpp"
#include "standin/game/game.hpp"
#include "standin/route/routes.hpp"

namespace brix::app {
namespace {

/// The stand-in game, whose host times from 100 m into its road to 100 m before its end.
struct BuildTiming : testing::Test, TestApp {
    BuildTiming() {
        const auto installed = must(standin::write_game(standin::describe_game(), folder / "game"));
        app.game.paks_dir = installed.paks;
        app.game.usmap_path = installed.usmap;
        finished_job(post("speciales", json(R"({"nom":"a","a":[45,4],"b":[45,4.01]})")).body["travail"]);
    }

    /// The stage's road, straight east from its origin for `length_m`.
    void lay_road(double length_m) {
        must(standin::write_route(standin::route_along(standin::straight_line({0, 0, 100}, {length_m, 0, 100})),
                                  folder / "speciales/a/route"));
    }

    /// Markers at these distances east of the origin, each as a [lat, lon] edit.
    void want_markers(std::initializer_list<std::pair<const char*, double>> markers, bool hidden = false) {
        Json edits = Json::array();
        for (const auto& [which, metres] : markers) {
            const geo::LatLon place = geo::LocalFrame::at({45, 4}).to_lat_lon({metres, 0});
            edits.push(Json::object({{"id", which},
                                     {"type", "repere"},
                                     {"quoi", which},
                                     {"pos", Json::array({place.lat, place.lon})},
                                     {"cachee", hidden}}));
        }
        folder.write("speciales/a/retouches.json",
                     Json::object({{"format", "brix-retouches/1"}, {"version", 1}, {"retouches", edits}}).text());
    }

    double shortest_timed_road() const { return *get("etat").body["construction"]["chrono"]["route_min_m"].as_f64(); }
};

TEST_F(BuildTiming, ARoadTooShortIsRefusedWithTheBuildsFigures) {
    // The figures that the build gives on such roads.
    for (const auto& [length_m, timed] : {std::pair{80.0, "0"}, {140.0, "12"}}) {
        lay_road(length_m);
        const Answer refused = post("speciales/a/construire");
        EXPECT_EQ(refused.outcome(), "409 trop-court-chrono") << length_m;
        EXPECT_EQ(refused.body["erreur"], format("route trop courte : {} m chronométrés, 500 au moins", timed));
        EXPECT_EQ(refused.body["args"], Json::array({timed, "500"})) << length_m;
    }
    EXPECT_EQ(get("travaux").body.size(), 1U) << "the route job alone";
}

TEST_F(BuildTiming, TheLeastRoadThatThePageTellsOfIsTheLeastThatIsBuilt) {
    const double shortest = shortest_timed_road();
    EXPECT_EQ(shortest, 700);
    lay_road(shortest - 0.01);
    EXPECT_EQ(post("speciales/a/construire").outcome(), "409 trop-court-chrono");
    lay_road(shortest);
    const Answer queued = post("speciales/a/construire");
    EXPECT_EQ(queued.status, 201);
    finished_job(queued.body["travail"]);
}

TEST_F(BuildTiming, MarkersThatTheUserPlacedTimeAShorterRoad) {
    lay_road(600);
    const std::initializer_list<std::pair<const char*, double>> spaced = {
        {"controle", 10}, {"depart", 35}, {"arrivee", 545}, {"stop", 570}};
    const std::pair<std::function<void()>, std::string> cases[] = {
        {[&] { want_markers(spaced); }, "201"},
        {[&] { want_markers(spaced, true); }, "409 trop-court-chrono"},  // hidden, so not given to the build
        {[&] {
             want_markers({{"depart", 35}, {"arrivee", 450}});
         },
         "409 trop-court-chrono"},  // refused by the build
    };
    for (const auto& [markers, outcome] : cases) {
        markers();
        const Answer answer = post("speciales/a/construire");
        EXPECT_EQ(answer.outcome(), outcome) << answer.body.text();
        if (answer.status == 201) finished_job(answer.body["travail"]);
    }
}

TEST_F(BuildTiming, WhatCannotBeToldIsLeftToTheBuild) {
    for (const std::string_view route : {"{}", R"({"format":"brix-route/1","center":[[0,0,0]]})"}) {
        folder.write("speciales/a/route/route.json", route);
        const Answer answer = post("speciales/a/construire");
        EXPECT_EQ(answer.status, 201) << route;
        finished_job(answer.body["travail"]);
    }
}

}  // namespace
}  // namespace brix::app
