/*
 * Times the application from outside, by starting it from its command line in a temporary home and
 * sending it requests. One benchmark covers a whole start up to the first answer, the other the
 * stage list of an application that keeps running.
 */
#include <benchmark/benchmark.h>

#include "marl-base/clock.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

void first_answer_after_start(benchmark::State& state) {
    const TempFolder home;
    const auto game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Command start =
        stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}});
    RunningApp{start}.get("etat");  // makes the type mappings
    // The temporary lives to the end of the statement, so each pass also includes shutting the
    // application down.
    for (auto _ : state) RunningApp(start).get("etat");
}
BENCHMARK(first_answer_after_start)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Each stage has the example's route and edits. The first listing reads every route; the later ones do not.
void list_200_stages(benchmark::State& state) {
    const TempFolder home;
    RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}));
    const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
    // The application makes stage `a` itself, and the job must be finished before its files are
    // copied below.
    app.finished_job(app.post("speciales", Json::object({{"nom", "a"}, {"plan", plan}}))["travail"]);
    must(copy_contents(source_file("examples/edits.json"), home / "Stagewright/speciales/a/retouches.json"));
    // Copies a-1 to a-199 join `a` to make 200. The edits must be in place by now, or the copies
    // would lack them.
    for (const char* file : {"speciale.json", "retouches.json", "route/route.json"}) {
        const std::string contents = must(read_text_file(home / "Stagewright/speciales/a" / file));
        for (int i = 1; i < 200; ++i) home.write(format("Stagewright/speciales/a-{}/{}", i, file), contents);
    }

    // The first listing has its own stopwatch and counter, which keeps its cost out of the average
    // of the later ones.
    const Stopwatch first;
    app.get("speciales");
    state.counters["first_ms"] = first.seconds() * 1000;
    for (auto _ : state) must(app.request("speciales"));
}
BENCHMARK(list_200_stages)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace marl::test
