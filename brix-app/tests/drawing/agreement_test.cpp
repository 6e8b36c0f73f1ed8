// What the drawing screen shows, against what the real route job then writes.

#include <gmock/gmock.h>

#include "brix-app/drawing/route_search.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-apercu/route_document.hpp"
#include "marl-base/math.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-geo/plan/document.hpp"
#include "marl-geo/route/polyline.hpp"
#include "standin/geodata/service.hpp"

namespace brix::app {
namespace {

using testing::HasSubstr;
using testing::Not;

double number(const Json& value) { return value.as_f64().value(); }

// The offset changes the latitude alone, so it needs no correction for longitude: 40 m is about
// 0.00036 of a degree.
geo::LatLon on_road(double distance_m, double north_m = 0) {
    const auto [lat, lon] = standin::valley::main_road_place(distance_m);
    return {lat + north_m / geo::metres_per_degree, lon};
}

// Runs one plan through the previews and the route job, and keeps the answers for comparison.
// `preview` must come first, since `run_route_job` posts the body that it left; the two gap
// functions need the results of both.
struct Agreement : testing::Test, TestApp {
    Agreement() : TestApp("brix") {
        set_environment("BRIX_SERVICES", service.url());
        set_environment("XDG_CACHE_HOME", path_text(folder / "cache"));
    }
    ~Agreement() override { set_environment("BRIX_SERVICES", std::nullopt); }

    void preview(const geo::PlanDocument& plan) {
        body = Json::object({{"nom", "a"}, {"plan", geo::plan_to_json(plan)}});
        trace = post("trace", body).body;
        profile = post("profil", body).body;
    }

    void run_route_job() {
        const Json job = finished_job(post("speciales", body).body["travail"]);
        ASSERT_EQ(job["etat"], "fini") << job.text();
        route = must(apercu::read_route_document(folder / "speciales/a/route")).root;
    }

    /// The largest gap between the previewed profile and the route's heights.
    double profile_gap() const {
        double gap_m = 0;
        for (size_t i = 0; i < profile["s"].size(); ++i) {
            // A distance along the road becomes an index by the route's step: with a step of 0.5,
            // s = 10 is point 20. Nothing is interpolated, so a profile sampled off the route's
            // points would show as a gap.
            const Json& point = route["center"][round_to<size_t>(number(profile["s"][i]) / number(route["step"]))];
            gap_m = max_of(gap_m, std::abs(number(profile["route"][i]) - number(point[2])));
        }
        return gap_m;
    }

    /// The largest distance from a point of the trace's drawn runs to the route's axis.
    double drawn_gap() const {
        // The axis is in metres around the route's origin, so the trace's latitudes and longitudes
        // are brought into that frame before measuring.
        const auto frame = geo::LocalFrame::at({number(route["origin"]["lat"]), number(route["origin"]["lon"])});
        std::vector<Vec2> axis;
        for (const Vec3 point : must(apercu::read_center_points(route))) axis.push_back(point.xy());
        // If no run is drawn, this stays NaN and the caller's EXPECT_LT fails, where a start at 0
        // would pass without a single point measured.
        double gap_m = NAN;
        for (const Json& run : trace["plages"].items()) {
            // A run holds its first point, its last point, itself included, and the index of its
            // way; a way without "dessin" is skipped like one where it is false.
            if (trace["voies"][*run[2].as_u64()]["dessin"] != true) continue;
            for (size_t i = *run[0].as_u64(); i <= *run[1].as_u64(); ++i) {
                const geo::LatLon point{number(trace["pts"][i][0]), number(trace["pts"][i][1])};
                gap_m = max_of(gap_m, geo::project_on_polyline(axis, frame.to_local(point))->distance);
            }
        }
        return gap_m;
    }

    static void expect_runs_cover_points(const Json& answer) {
        // Each run must start on the point where the one before it ended, and the last must end on
        // the last point: for five points, [0, 2] then [2, 4] passes, while [0, 2] then [3, 4]
        // leaves a gap and fails.
        Json reached = 0;
        for (const Json& run : answer["plages"].items()) {
            EXPECT_EQ(run[0], reached);
            EXPECT_LT(run[0].as_u64(), run[1].as_u64());
            reached = run[1];
        }
        EXPECT_EQ(reached, answer["pts"].size() - 1);
    }

    standin::GeodataService service;
    Json body, trace, profile, route;
};

geo::PlanDocument world_plan() {
    return must(geo::parse_plan(json(must(read_text_file(source_file("examples/plan-2km.json"))))));
}

TEST_F(Agreement, OnAGeneratedWorld) {
    preview(world_plan());
    run_route_job();
    EXPECT_LT(profile_gap(), 0.01);
    EXPECT_LT(drawn_gap(), 0.08);
    // The trace gives its length in whole metres, so the route's is rounded before the two are
    // compared.
    EXPECT_EQ(trace["longueur"], std::round(number(route["length"])));
    EXPECT_EQ(profile["longueur"], trace["longueur"]);
    expect_runs_cover_points(trace);
    EXPECT_EQ(trace["plages"][9][3], 9);
    EXPECT_EQ(trace["osm"], false);
    EXPECT_GT(number(trace["rayon_mini"]), 10);
    EXPECT_LE(profile["s"].size(), 2001U);
    EXPECT_NEAR(number(profile["s"].items().back()), number(route["length"]), 0.01);
    EXPECT_NEAR(number(profile["troncons"][1]), 200, 2);
    EXPECT_EQ(profile["portees"], json("[60.0]"));
    EXPECT_EQ(get("speciales/a/apercu").body["length"], round_to<int64_t>(number(route["length"])));
    // Neither the previews nor the route job may have asked the service for anything with this
    // plan.
    EXPECT_TRUE(service.take_requests().empty());

    // New relief edits put a route job before the next build, which alone makes the route follow them.
    const Json edits = json(must(read_text_file(source_file("examples/edits.json"))));
    EXPECT_EQ(post("speciales/a/retouches", edits).body["relief_suivi"], false);
    const Json build = finished_job(post("speciales/a/construire").body["travail"]);
    // The first route job was number 1; asking for the build queued a route job as 2 and the build
    // itself as 3.
    EXPECT_EQ(build["id"], 3);
    EXPECT_EQ(get("travaux/2").body["type"], "route");
    EXPECT_EQ(get("speciales/a").body["relief_suivi"], true);
}

TEST_F(Agreement, OnRealTerrain) {
    using enum geo::TronconMode;
    // Four sections join five points: the outer two follow the road, and the inner two are drawn
    // through a point 40 m north of it.
    preview({.points = {on_road(450), on_road(700), on_road(780, 40), on_road(860), on_road(950)},
             .troncons = {{Route}, {Dessin}, {Dessin, 4, "dirt"}, {Route}},
             .profil = {{340, -2, 100}}});
    // Taking the requests also clears them, so the later call returns only those of the route job.
    // Were this list empty, the loop below would have nothing to compare and would pass for no
    // reason.
    const std::vector<standin::ServedRequest> previewed = service.take_requests();
    ASSERT_FALSE(previewed.empty());
    run_route_job();
    EXPECT_LT(profile_gap(), 0.02);
    EXPECT_LT(drawn_gap(), 0.1);
    expect_runs_cover_points(trace);
    EXPECT_EQ(trace["osm"], true);
    EXPECT_EQ(trace["voies"][0]["nom"], "Route de la Combe");
    for (const auto& request : service.take_requests()) {
        // The job may not ask again for what the preview already fetched. Target and body are
        // compared together, as requests to one target can differ in their body alone.
        for (const auto& earlier : previewed) {
            EXPECT_FALSE(request.target == earlier.target && request.body == earlier.body) << request.target;
        }
    }
}

TEST_F(Agreement, BetweenBothFormsOfARoadTrace) {
    const std::array ends{on_road(450), on_road(2950)};
    const Json points = geo::plan_points_json(ends);
    // The same road asked for by its two ends, then as a plan with a single section: both must
    // find the same way and a length near 2950 - 450 = 2500 m.
    const Json bare = post("trace", Json::object({{"a", points[0]}, {"b", points[1]}})).body;
    const Json plan = geo::plan_to_json({.points = {ends[0], ends[1]}, .troncons = {{}}});
    const Json planned = post("trace", Json::object({{"plan", plan}})).body;
    expect_runs_cover_points(bare);
    EXPECT_NEAR(number(bare["longueur"]), 2500, 25);
    EXPECT_NEAR(number(planned["longueur"]), 2500, 25);
    EXPECT_EQ(bare["voies"][0]["id"], planned["voies"][0]["id"]);
    EXPECT_FALSE(bare.contains("virages") || bare["voies"][0].contains("dessin"));
    // A plan's answer has the field even when it holds no radius, whereas the bare answer above
    // lacks the plan's fields altogether.
    EXPECT_TRUE(planned.contains("rayon_mini") && planned["rayon_mini"].is_null());
}

TEST_F(Agreement, TheJournalOfATraceTellsOfReopenedBends) {
    geo::PlanDocument plan = world_plan();
    // The second point lies some 157 m east of the first, and the third comes back to within about
    // 22 m of the first, so the line nearly doubles back on itself.
    plan.points = {{45, 4}, {45, 4.002}, {45.0002, 4}};
    // Three points need two sections; the rest of the generated plan's go.
    plan.troncons.resize(2);
    preview(plan);
    EXPECT_EQ(trace["virages"]["rouverts"], 1);
    EXPECT_THAT(trace["journal"].text(), HasSubstr("virage"));
}

TEST_F(Agreement, TheProfileOfARoadBeingDraggedComesTheSameFromItsKeptRelief) {
    preview({.points = {on_road(450), on_road(2950)}, .troncons = {{}}});
    preview({.points = {on_road(450), on_road(2950)}, .troncons = {{}}});
    const Json read = profile;
    EXPECT_GT(kept_relief().size(), 0U);
    EXPECT_LE(kept_relief().size(), kept_relief_tiles);

    // With the relief files gone from the disk, the next preview can draw only on the relief in
    // memory or on the service, and the check of the requests at the end rules out the service.
    for (const Path& file : must(list_folder(folder / "cache/brix"))) {
        if (path_text(file.filename()).starts_with("ignbil_")) must(remove_file_if_present(file));
    }
    std::ignore = service.take_requests();
    preview({.points = {on_road(450), on_road(2950)}, .troncons = {{}}});
    // Compared as text, so every height must come out the same to the last digit.
    EXPECT_EQ(profile.text(), read.text());
    for (const auto& request : service.take_requests())
        EXPECT_THAT(request.target, Not(HasSubstr("/wms-r/"))) << request.target;
}

}  // namespace
}  // namespace brix::app
