// The longest stage list that the registry takes, from opening the game's tables to the container on disk.

#include <benchmark/benchmark.h>

#include "marl-registry/container.hpp"
#include "marl-registry/stage_rows.hpp"
#include "marl-registry/tests/menu_game.hpp"

namespace marl::registry {
namespace {

using test::must;

/// All in one place, whose list of tracks is then rewritten for each.
void register_500_stages(benchmark::State& state) {
    const MenuGame game;
    const Json menu = test::json(R"({"altitude":[400,900],"secteurs":[3,4,3],"depart":{"lat":45,"lon":6,"z":400},
                                     "km":10,"largeur":5,"asphalte":1,"images":true})");
    Json list;
    for (int i = 0; i < 500; ++i) list.push(Json::object({{"id", format("BrixStage{}", i)}, {"menu", menu}}));
    for (auto _ : state) {
        auto tables = must(open_registry_tables(game.index, game.schema));
        must(build_stage_rows(tables, must(parse_stage_list(list))));
        must(write_registry_container(tables, game.folder.path()));
    }
}
BENCHMARK(register_500_stages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marl::registry
