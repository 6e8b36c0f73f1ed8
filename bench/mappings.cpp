// What the first start after a game update waits for: from an executable of 200 MB on disk to its type mappings.

#include <benchmark/benchmark.h>

#include "marl-mappings/scan.hpp"
#include "standin/game/game.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::mappings {
namespace {

void derive_usmap(benchmark::State& state) {
    const test::TempFolder folder;
    const Path executable = folder.write("marl.exe", as_text(standin::game_executable(200'000'000)));
    for (auto _ : state) test::must(write_usmap_file(executable, folder / "marl.usmap"));
}
BENCHMARK(derive_usmap)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marl::mappings
