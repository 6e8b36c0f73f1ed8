/*
 * Times placing and writing the vegetation of a 10 km route, then applying thousands of erase
 * strokes to such a route. The four vegetation benchmarks share one scene, built once, so running
 * the plan and loading the meshes stay out of the measured loops. The two placing benchmarks
 * compute instances inside the loop, while the two writing ones compute them beforehand and time
 * only the package work. The stroke benchmark keeps a route of its own and edits a fresh copy in
 * each pass.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "marl-geo/plan/run.hpp"
#include "marl-stage/edits/stage_edits.hpp"
#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "marl-stage/vegetation/cell_package.hpp"
#include "marl-stage/vegetation/foliage.hpp"
#include "marl-stage/vegetation/ground_cover.hpp"
#include "marl-stage/vegetation/plant_meshes.hpp"
#include "marl-stage/vegetation/spatial_hash.hpp"
#include "marl-stage/vegetation/trees.hpp"
#include "tests/support/must.hpp"

// The vegetation of the 10 km plan. Target: under 10 s for the four together, on 8 cores. And an edit list of 4,000
// grass-erase strokes over it, under 5 s.

namespace marl::stage {
namespace {

using test::must;

// The route is read back while `folder` still exists, because the local's destructor runs only
// after the return value is built.
Route route_of_10_km_plan() {
    const test::TempFolder folder;
    geo::GeoContext context;
    context.notice = [](std::string_view) {};
    must(geo::run_plan(context, {.plan = test::source_file("examples/plan-10km.json"), .out = folder / "route"}));
    return must(read_route(folder / "route"));
}

// Members are initialised in the order they are declared: `axis` reads `route`, and both mesh
// loads read `game`, so those must stay above them.
struct Scene {
    test::HostGame& game = test::host_game();
    Route route = route_of_10_km_plan();
    Axis axis = Axis::build(route);
    TreeCatalogue catalogue = must(load_tree_meshes(game.index, game.schema));
    MeshSet cover_meshes = must(load_ground_cover_meshes(game.index, game.schema));

    // Nothing is cached here: each call places the trees again, which is what lets a call inside a
    // loop be the measured work.
    [[nodiscard]] std::vector<PlacedInstance> trees() const {
        return place_trees(route, axis, catalogue.heights, catalogue.crowns, 0, {}).instances;
    }
    [[nodiscard]] std::vector<PlacedInstance> cover() const { return scatter_route_ground_cover(axis, route.terrain); }
};

// Built on the first call, which each benchmark makes before its loop, so the cost falls outside
// the timing whichever benchmark runs first.
const Scene& scene() {
    static const Scene shared;
    return shared;
}

void place_the_trees(benchmark::State& state) {
    const Scene& stage = scene();
    // The counter is assigned, not added to, so it shows the instances of one pass and not a sum
    // over the passes.
    for (auto _ : state) state.counters["instances"] = static_cast<double>(stage.trees().size());
}

void scatter_the_ground_cover(benchmark::State& state) {
    const Scene& stage = scene();
    for (auto _ : state) state.counters["instances"] = static_cast<double>(stage.cover().size());
}

void write_the_trees(benchmark::State& state) {
    const Scene& stage = scene();
    const auto trees = stage.trees();
    std::vector<std::string> paths;
    for (const InstancedMesh& mesh : stage.catalogue.meshes) paths.push_back(mesh.path);
    const Bytes host = must(stage.game.index.read_package(HOST_LEVEL.level));
    for (auto _ : state) {
        // Every pass starts again from the same host bytes, since the level is written to below.
        // The materials are imported into those bytes before the package is opened.
        auto level = stage.game.open(must(import_materials(stage.game.index, host, paths)).bytes);
        must(write_hism_component(level, stage.game.schema, find_hism_components(level), stage.catalogue.meshes, trees,
                                  {}));
        // Serialising is part of the measured work; without this the optimiser could treat the
        // unused bytes as dead.
        benchmark::DoNotOptimize(must(level.to_bytes()));
    }
}

void write_the_ground_cover(benchmark::State& state) {
    const Scene& stage = scene();
    test::HostGame& game = stage.game;
    const auto cover = stage.cover();
    const auto grid =
        must(read_host_grid(must(open_game_package(game.index, game.schema, HOST_LEVEL.level)), game.schema));
    const CellTemplate model{std::string(HOST_LEVEL.level), std::string(HOST_LEVEL.template_cell),
                             must(game.index.read_package(host_cell_path(HOST_LEVEL.template_cell)))};
    for (auto _ : state) {
        // The sink reports success and stores nothing, so the timing covers sorting instances into
        // cells and building the packages, but no output file. Each pass needs a new writer, as
        // the cells are added to it.
        iostore::ContainerWriter writer("bench", "../../../", [](ByteView) { return Result<>(); });
        const auto cells = bucket_by_cell(grid, "BenchVeg", cover, stage.cover_meshes, {});
        must(add_vegetation_cells(game.index, game.schema, model, cells, stage.cover_meshes, {}, writer));
    }
}

/// Strokes of radius 150 m, each of four points within 2 km of a point of the road in x and y: 717 KB as a file.
std::vector<retouche::Retouche> scattered_grass_erasers(const Route& route, size_t count) {
    // The fixed seed gives the same strokes in each run, so timings can be compared. The
    // generator's sequence is set by the C++ standard, whereas that of
    // std::uniform_real_distribution is not, hence the conversion below.
    std::mt19937_64 random(23);
    const auto uniform = [&](double low, double high) {
        // Keeps the top 53 bits, as many as a double holds exactly, and scales them into 0 up to
        // but not including 1. Between -2000 and 2000, a draw of one half gives 0.
        return low + (high - low) * static_cast<double>(random() >> 11) * 0x1p-53;
    };
    const retouche::Geo origin{route.origin->lat, route.origin->lon};
    std::vector<retouche::Retouche> edits;
    for (size_t i = 0; i < count; ++i) {
        std::vector<Vec2> points;
        for (int k = 0; k < 4; ++k) {
            // The product is cut down to an index: with 101 centre points it runs from 0 to 99.
            // The route needs at least one centre point, or the subtraction would wrap around.
            const Vec3 road =
                route.center[static_cast<size_t>(uniform(0, 1) * static_cast<double>(route.center.size() - 1))];
            points.push_back({road.x + uniform(-2000, 2000), road.y + uniform(-2000, 2000)});
        }
        edits.push_back(
            {"h" + std::to_string(i), false, retouche::Herbe{true, {origin, std::move(points), 150, 1, 0.5}}});
    }
    return edits;
}

void apply_4000_grass_strokes(benchmark::State& state) {
    // Google Benchmark may call this function several times while it settles the number of
    // iterations; the static keeps the plan from being run again each time.
    static const Route route = route_of_10_km_plan();
    const auto edits = scattered_grass_erasers(route, 4000);
    for (auto _ : state) {
        state.PauseTiming();
        // The edits are applied to the route in place, so each pass needs an unedited copy, made
        // while the clock is stopped.
        Route edited = route;
        state.ResumeTiming();
        const StageEdits applied = must(apply_route_edits(edited, edits));
        state.counters["mask_cell_m"] = applied.outcome.ground_cover->cell;
    }
}

// Process CPU time adds up all threads, while real time is the wall clock that the iterations are
// chosen by; the two together show how well the work spreads over the cores.
BENCHMARK(place_the_trees)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(scatter_the_ground_cover)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(write_the_trees)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(write_the_ground_cover)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(apply_4000_grass_strokes)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace marl::stage
