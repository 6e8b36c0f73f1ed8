#include <benchmark/benchmark.h>

#include "brix-app/drawing/profile.hpp"
#include "brix-app/drawing/trace.hpp"
#include "brix-app/drawing/world.hpp"
#include "marl-apercu/summary.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-geo/plan/run.hpp"
#include "standin/geodata/service.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace brix::app {
namespace {

using test::must;

Path plan_file() { return test::source_file("examples/plan-10km.json"); }

/// What the page asks at each change of a plan: its trace, then its profile.
ApiResult<Json> trace_then_profile(const Json& body) {
    // A failed trace is returned at once and no profile is made. After a good one, only the
    // profile is handed back.
    if (auto trace = post_trace(body); !trace) return trace;
    return post_profile(body);
}

/// Target: under 150 ms each, since they run while the user drags.
void answer_10_km_plan(benchmark::State& state, ApiResult<Json> (*handler)(const Json&)) {
    const Json plan = test::json(must(read_text_file(plan_file())));
    // One body serves every handler: `monde` is repeated beside the plan, and the box and `n` go
    // along even where a handler may have no use for them.
    const Json body = Json::object(
        {{"plan", plan}, {"monde", plan["monde"]}, {"boite", Json::array({44.95, 3.95, 45.05, 4.05})}, {"n", 256}});
    for (auto _ : state) benchmark::DoNotOptimize(must(handler(body)).text());
}
BENCHMARK_CAPTURE(answer_10_km_plan, trace, post_trace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer_10_km_plan, profile, post_profile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer_10_km_plan, world, post_world)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer_10_km_plan, trace_then_profile, trace_then_profile)->Unit(benchmark::kMillisecond);

/// The same along the stand-in valley's road, with its geodata in the cache.
void answer_10_km_road(benchmark::State& state, ApiResult<Json> (*handler)(const Json&)) {
    // Static, so that the service and its cache last through repeated calls and through all the
    // benchmarks of the road. What one has fetched, the next finds in the cache.
    static const standin::GeodataService service;
    static const test::TempFolder cache;
    set_environment("BRIX_SERVICES", service.url());
    set_environment("XDG_CACHE_HOME", path_text(cache.path()));
    // Two points leave one gap, hence a single section.
    geo::PlanDocument plan{.troncons = {{geo::TronconMode::Route}}};
    for (const double distance_m : {standin::stage_start_m, standin::stage_finish_m}) {
        const auto [lat, lon] = standin::valley::main_road_place(distance_m);
        plan.points.push_back({lat, lon});
    }
    const Json body = Json::object({{"plan", geo::plan_to_json(plan)}});
    // An untimed first answer, which fetches the geodata into the cache. Without it the first pass
    // would time the service as well.
    must(handler(body));
    for (auto _ : state) benchmark::DoNotOptimize(must(handler(body)).text());
}
BENCHMARK_CAPTURE(answer_10_km_road, trace, post_trace)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(answer_10_km_road, profile, post_profile)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(answer_10_km_road, trace_then_profile, trace_then_profile)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

/// Target: under 1 s.
void summarise_10_km_route(benchmark::State& state) {
    const test::TempFolder folder;
    // The route is made once, with its notices dropped; only the summary is timed.
    must(geo::run_plan({.notice = [](std::string_view) {}}, {.plan = plan_file(), .out = folder.path()}));
    for (auto _ : state) benchmark::DoNotOptimize(must(apercu::build_route_preview(folder.path())).text());
}
BENCHMARK(summarise_10_km_route)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace brix::app
