/*
 * Times the preview of a stage through the same dispatcher that answers the API, without a
 * network. Two layers of cache decide what is measured: those in memory belong to an `AppState`,
 * and the one on disk belongs to the stage library, which all states share. A new state therefore
 * starts with empty memory but finds earlier files, unless the benchmark deletes them first.
 */
#include <benchmark/benchmark.h>

#include "brix-app/host/dispatch.hpp"
#include "brix-app/rendu/cache_dir.hpp"
#include "brix-app/rendu/render_state.hpp"
#include "brix-app/rendu/vegetation_cache.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "tests/support/must.hpp"

namespace brix::app {
namespace {

using test::must;

/// A freshly started application with the game, whose stage "col" is the 10 km plan.
AppState started_app() {
    // The folder and the route are made once in the process, and the folder is declared first so
    // that it outlives the library. Only the two caches are new at each call.
    static const test::TempFolder folder;
    static const auto library = [] {
        // Drops a value inherited from the shell, which must have no say here: `first_vegetation`
        // deletes the cache folder.
        set_environment("BRIX_CACHE", std::nullopt);
        must(geo::run_plan({.notice = [](std::string_view) {}},
                           {.plan = test::source_file("examples/plan-10km.json"), .out = folder / "all/col/route"}));
        return std::make_shared<StageLibrary>(folder / "all");
    }();
    return {.game = {.paks_dir = test::host_game().installed.paks, .usmap_path = test::host_game().installed.usmap},
            .stage_library = library,
            .render_cache = std::make_shared<RenderCache>(),
            .vegetation_cache = std::make_shared<VegetationCache>()};
}

void fetch(const AppState& app, std::string_view path) {
    const Response response = dispatch_api(app, {"GET", format("/api/speciales/col/rendu{}", path)});
    // An error could come back quickly and pass for a good time, so anything but 200 ends the run.
    if (response.status != 200) fatal(response.body);
}

void in_real_time(benchmark::internal::Benchmark* run) {
    run->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

/// Target: under 1 s.
void first_manifest(benchmark::State& state) {
    // Makes the shared route before timing starts; otherwise the first pass would include it.
    started_app();
    for (auto _ : state) fetch(started_app(), "");
}
BENCHMARK(first_manifest)->Apply(in_real_time);

/// The tile over the middle of the road, so many levels above the deepest. Target: under 30 ms.
void tile_on_the_road(benchmark::State& state) {
    const AppState app = started_app();
    // Builds the manifest into this application's own cache, so the loop below times the tile and
    // not the manifest.
    const auto render = must(app.render_cache->build_preview_manifest(must(named_stage(*app.stage_library, "col"))));
    const PreviewRoad& road = render->ground.network.roads().front();
    // Counts up from the deepest level: with 12 levels, 0 gives level 12 and 10 gives level 2. The
    // subtraction is unsigned, so the tree must have at least 10 levels.
    const auto level = render->root.levels - static_cast<uint32_t>(state.range());
    // The offset from the root's corner, as a share of its side, times the 2^level tiles along a
    // side. A share of 0.3 at level 4 gives 4.8, so tile 4.
    const Vec2 at = (road[road.size() / 2].position.xy() - render->root.origin) / render->root.side * (1 << level);
    const std::string path = format("/tuile/{}/{}/{}", level, to_int<int>(at.x), to_int<int>(at.y));
    for (auto _ : state) fetch(app, path);
}
BENCHMARK(tile_on_the_road)->DenseRange(0, 10)->Apply(in_real_time);

/// Target: under 5 s.
void first_vegetation(benchmark::State& state) {
    const Path cache = render_cache_dir(*started_app().stage_library);
    for (auto _ : state) {
        // Deleting the files and starting a new application empties both layers of cache, so each
        // pass makes the vegetation from nothing. The deletion is part of the time.
        must(remove_tree(cache));
        fetch(started_app(), "/vegetation");
    }
}
BENCHMARK(first_vegetation)->Apply(in_real_time);

/// Target: under 200 ms.
void vegetation_from_its_file(benchmark::State& state) {
    // Leaves the file on disk. Each pass below has a new application with nothing in memory, so it
    // has to go back to that file.
    fetch(started_app(), "/vegetation");
    for (auto _ : state) fetch(started_app(), "/vegetation");
}
BENCHMARK(vegetation_from_its_file)->Apply(in_real_time);

}  // namespace
}  // namespace brix::app
