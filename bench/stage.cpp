#include "marl-stage/stage.hpp"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "marl-base/clock.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/game/game.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::must;

Route example_route(const char* plan, const Path& folder) {
    // Run as a process of its own, so its memory does not count in the peak below, which covers
    // this process only.
    const auto brix =
        test::run("brix", {"route", "--plan", path_text(test::source_file(plan)), "--out", path_text(folder)});
    if (brix.code != 0) fatal(brix.errors);
    return must(read_route(folder));
}

/// The process's peak so far, so that the smaller plan must come first.
double peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives the peak in kilobytes: 2,097,152 becomes 2,048 MB.
    return static_cast<double>(usage.ru_maxrss) / 1024;
}

/// The counters are the seconds of each step; the last one includes finishing the container.
void build_a_stage(benchmark::State& state, const char* plan) {
    const test::TempFolder folder;
    const auto installed = must(standin::write_game(standin::describe_game(), folder / "game"));
    const auto game = must(uasset::GameIndex::load(installed.paks));
    auto schema = must(uasset::read_schema_file(installed.usmap));
    const Route route = example_route(plan, folder / "route");

    std::string step;
    Stopwatch step_time;
    // A step's time is known only when the next one begins, so this stores the finished step,
    // takes the new name and restarts the watch. At the first step the name is still empty and
    // nothing is stored.
    const auto begin_step = [&](std::string next) {
        if (!step.empty()) state.counters[step] = step_time.seconds();
        step = std::move(next);
        step_time = {};
    };
    const auto on_step = [&](size_t number, size_t, std::string_view name) {
        begin_step(format("{}_{}", number, name));
    };
    for (auto _ : state) {
        must(run_stage(folder.path(), {game, schema, "Bench", route, {}, on_step}));
        // No further step will close the last one, so an empty name does it.
        begin_step({});
    }
    state.counters["peak_MB"] = peak_megabytes();
}

// A single pass, since each counter holds the seconds of one build and a second pass would
// overwrite them.
void once(benchmark::internal::Benchmark* run) {
    run->Iterations(1)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime();
}

BENCHMARK_CAPTURE(build_a_stage, 2km, "examples/plan-2km.json")->Apply(once);
BENCHMARK_CAPTURE(build_a_stage, 10km, "examples/plan-10km.json")->Apply(once);

}  // namespace
}  // namespace marl::stage
