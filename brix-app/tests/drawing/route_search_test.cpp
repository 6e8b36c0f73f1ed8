#include "brix-app/drawing/route_search.hpp"

#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

namespace brix::app {
namespace {

using namespace std::chrono_literals;

geo::PlanDocument plan_at(geo::LatLon a, geo::LatLon b) { return {.points = {a, b}, .troncons = {{}}}; }

/// A search that runs until it is let go, after telling `started`.
struct HeldSearch {
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // `let_go` is called both by the test and by its guard, and a second `set_value` on the
    // promise would throw.
    std::once_flag once;

    void let_go() {
        std::call_once(once, [this] { release.set_value(); });
    }

    RouteSearch search() {
        return [this](const geo::GeoContext&, const geo::PlanDocument&) -> geo::GeoResult<Json> {
            // Throws if set twice, so each `HeldSearch` serves a single run.
            started.set_value();
            released.wait();
            return Json("held");
        };
    }
};

std::future<ApiResult<SearchOutcome>> run_aside(const geo::PlanDocument& plan, RouteSearch search) {
    return std::async(std::launch::async,
                      [plan, search = std::move(search)] { return run_route_search(plan, search); });
}

RouteSearch quick(std::string_view answer) {
    // Captures the view, not the text, so `answer` must outlive the search; the callers pass
    // literals.
    return [answer](const geo::GeoContext&, const geo::PlanDocument&) -> geo::GeoResult<Json> { return Json(answer); };
}

TEST(RouteSearch, OnlySearchesOverTheSameGroundWaitForEachOther) {
    const geo::PlanDocument alps = plan_at({45.0, 6.0}, {45.2, 6.1});
    const geo::PlanDocument brittany = plan_at({48.0, -3.0}, {48.1, -3.1});
    // Starts 0.01° beyond the end of `alps`, about 1.1 km further north, so the two share no point
    // and nearness alone must make it wait.
    const geo::PlanDocument next_to_alps = plan_at({45.21, 6.11}, {45.3, 6.2});

    HeldSearch long_one;
    auto held = run_aside(alps, long_one.search());
    ASSERT_EQ(long_one.started.get_future().wait_for(10s), std::future_status::ready);
    auto elsewhere = run_aside(brittany, quick("bretagne"));
    auto nearby = run_aside(next_to_alps, quick("alpes"));
    // Declared after the futures, so it is destroyed first: their destructors join the threads,
    // which would never end while the search is held.
    const std::unique_ptr<HeldSearch, void (*)(HeldSearch*)> let_go_at_the_end(&long_one,
                                                                               [](HeldSearch* it) { it->let_go(); });

    EXPECT_EQ(elsewhere.wait_for(10s), std::future_status::ready) << "held up by a search far away";
    EXPECT_EQ(nearby.wait_for(200ms), std::future_status::timeout) << "would fetch the same ground twice";
    long_one.let_go();
    EXPECT_EQ(held.get()->answer, Json("held"));
    EXPECT_EQ(nearby.get()->answer, Json("alpes"));
    EXPECT_EQ(elsewhere.get()->answer, Json("bretagne"));
}

TEST(RouteSearch, AFailedSearchLetsTheNextOneRun) {
    const geo::PlanDocument plan = plan_at({45.0, 6.0}, {45.1, 6.0});
    const RouteSearch failing = [](const geo::GeoContext&, const geo::PlanDocument&) -> geo::GeoResult<Json> {
        return geo::geo_refusal("aucun chemin roulable de A à B", {geo::RouteRefusal::Kind::no_path});
    };
    EXPECT_EQ(run_route_search(plan, failing).error().code, "pas-de-chemin");
    auto next = run_aside(plan, quick("suivante"));
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(next.get()->answer, Json("suivante"));
}

}  // namespace
}  // namespace brix::app
