#include <benchmark/benchmark.h>

#include <numeric>

#include "marl-stage/level/decor.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/packages/rename.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/game/host.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using test::must;

/// Renames a level of that many actors, edits each one's component and gives it a dependency: the time must be linear.
void edit_every_export(benchmark::State& state) {
    const auto actors = static_cast<size_t>(state.range(0));
    standin::Package level = standin::empty_cell("Crowded");
    for (size_t i = 0; i < actors; ++i) {
        const std::string name = format("Actor_{}", i);
        const Json attached = Json::object({{"AttachParent", level.object(standin::in_level(name))}});
        standin::add_actor(level, name, "StaticMeshActor", {"Mesh", "StaticMeshComponent", attached});
    }
    const test::TempFolder folder;
    const auto installed = must(standin::write_game({.packages = {level}}, folder.path()));
    const auto game = must(uasset::GameIndex::load(installed.paks));
    auto schema = must(uasset::read_schema_file(installed.usmap));
    const Bytes bytes = must(game.read_package(level.path));
    // Export numbers from 0 up, one for each actor. They are later paired with a list of zeros of
    // the same length: three actors give 0, 1, 2 beside 0, 0, 0.
    std::vector<size_t> exports(actors);
    std::iota(exports.begin(), exports.end(), 0);

    for (auto _ : state) {
        // Makes a new package and leaves `bytes` as it was, so every pass starts from the same
        // level.
        auto renamed = must(copy_package_renamed(bytes, RenameTable::for_package(level.path, "/Game/Other")));
        auto asset = must(uasset::Asset::open(game, schema, std::move(renamed)));
        // A pass that left components out would look fast, so a wrong count stops the run.
        if (must(hide_host_decor(asset, schema, true)).components_off != actors) fatal("components were skipped");
        benchmark::DoNotOptimize(
            must(add_import_dependencies(must(asset.to_bytes()), pairwise_uses(exports, std::vector<size_t>(actors)))));
    }
    // Gives the fit its N. The sizes are 1,024, 4,096, 16,384 and 65,536 actors, and the fit
    // assumes time proportional to N.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(edit_every_export)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 16)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace marl::stage
