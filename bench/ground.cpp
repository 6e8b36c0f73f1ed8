/*
 * Times the ground of a stage, from single height queries to the whole build with its tiles. The
 * 10 km route is made once and shared by the benchmarks that need it, while the straight road is
 * generated for each length. The height queries reuse one axis; the full build makes its axis
 * again in every pass, as part of the time.
 */
#include <benchmark/benchmark.h>

#include "marl-geo/plan/run.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/terrain/stage_ground.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::must;

const Route& route_of_10_km() {
    // Built at the first call, so a run that filters these benchmarks out does not pay for it. The
    // temporary folder goes when the lambda returns, after the route has been read from it.
    static const Route route = [] {
        const test::TempFolder folder;
        geo::GeoContext context;
        context.notice = [](std::string_view) {};
        must(geo::run_plan(context, {.plan = test::source_file("examples/plan-10km.json"), .out = folder / "route"}));
        return must(read_route(folder / "route"));
    }();
    return route;
}

/// All along and across the earthworks. Target: 150,000 calls a second on one core.
void ground_height_calls(benchmark::State& state) {
    const Route& route = route_of_10_km();
    const Axis axis = Axis::build(route);
    std::vector<Vec2> points;
    // A station every 3.7 m, with 19 offsets from -27 to 27 m at each. An axis of 10,000 m gives
    // about 2,700 stations, so some 51,000 points. They are gathered beforehand to keep sampling
    // the axis out of the timing.
    for (const double s : even_distances(0, axis.main_length, 3.7)) {
        const AxisSample sample = axis.sample(s);
        for (double offset = -27; offset <= 27; offset += 3)
            points.push_back(sample.position + left_of(sample.tangent) * offset);
    }
    for (auto _ : state) {
        for (const Vec2& point : points) benchmark::DoNotOptimize(ground_height(axis, route.terrain, point.x, point.y));
    }
    // Counts single calls rather than passes, so the reported rate compares directly with the
    // target.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(ground_height_calls)->Unit(benchmark::kMillisecond);

void build_to_tiles(benchmark::State& state, const Route& route) {
    for (auto _ : state) {
        const StageGround ground = must(build_stage_ground(Axis::build(route), route.terrain));
        benchmark::DoNotOptimize(rock_and_tiles(ground, {.yaw = 0.6}, route.vegetation, route.ortho));
    }
}

/// Ground grid, road meshes, terrain and tiles. Target: under 15 s on 8 cores.
void ground_of_10_km_plan(benchmark::State& state) { build_to_tiles(state, route_of_10_km()); }
BENCHMARK(ground_of_10_km_plan)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();

/// The time should follow the length, in kilometres.
void ground_of_straight_road(benchmark::State& state) {
    const double length_m = 1000 * static_cast<double>(state.range(0));
    Route route = standin::straight_route(length_m);
    // Replaces the terrain with waves of up to 3 m above and below the road's height, so that the
    // ground is not flat. It reaches 48 m past both ends: for 2 km, x runs from -48 to 2,048.
    route.terrain = standin::raster_of({-48, -100}, {length_m + 48, 100}, 1, [](double x, double y) {
        return standin::flat_route_z + 3 * std::sin(x / 37) * std::sin(y / 29);
    });
    build_to_tiles(state, route);
}
// From 2 to 8 km the length grows fourfold, and so should the time.
BENCHMARK(ground_of_straight_road)->Arg(2)->Arg(8)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace marl::stage
