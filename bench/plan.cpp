/*
 * Times three costs of a plan: the whole run from file to route folder, the axis alone, and one
 * smoothing stroke on a height raster. The first two go through the same silent context.
 */
#include <benchmark/benchmark.h>

#include "marl-geo/plan/axis.hpp"
#include "marl-geo/plan/raster_view.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-geo/plan/world_rasters.hpp"
#include "marl-retouche/relief.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using test::must;

// The empty function swallows the notices, so that they neither clutter the output nor add to the
// time.
GeoContext quiet_context() {
    GeoContext context;
    context.notice = [](std::string_view) {};
    return context;
}

/// From the plan file to the written route folder. Target: under 3 s on 8 cores.
void route_10_km_plan(benchmark::State& state) {
    const test::TempFolder folder;
    // Every pass writes to the same folder, so the later ones write over an existing route.
    const PlanRun run{.plan = test::source_file("examples/plan-10km.json"), .out = folder / "route"};
    for (auto _ : state) must(run_plan(quiet_context(), run));
}
BENCHMARK(route_10_km_plan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

/// What the drawing previews do at every change.
void assemble_10_km_axis(benchmark::State& state) {
    // Reading and parsing stay outside the timing, as only the assembly is of interest.
    const auto plan = must(parse_plan(test::json(must(read_text_file(test::source_file("examples/plan-10km.json"))))));
    for (auto _ : state) must(assemble_axis(quiet_context(), plan, Recentring::Off));
}
BENCHMARK(assemble_10_km_axis)->Unit(benchmark::kMillisecond);

/// With the widest brush. Target: under 1 s.
void smooth_1_km_stroke(benchmark::State& state) {
    // From (0, 0) to (800, 600) is 1,000 m, by the 3-4-5 triangle.
    const retouche::Trait trait{{45, 4}, {{0, 0}, {800, 600}}, 150, 1, 0.5};
    const retouche::ReliefShape shape =
        retouche::StrokeShape{prepare_stroke(trait, trait.o), retouche::ReliefTool::Adoucir};
    // 800 by 700 cells of 2 m from (-400, -400) reach to (1200, 1000), which leaves 400 m around
    // the ends of the stroke.
    HeightRaster terrain = fill_world_heights({7, 300, 800, 0.6}, {}, {-400, -400, 2, 800, 700});
    // Works in place, so each pass smooths the heights that the one before left.
    for (auto _ : state) apply_relief({&shape, 1}, view_of(terrain));
}
BENCHMARK(smooth_1_km_stroke)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marl::geo
