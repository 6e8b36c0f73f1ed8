#include <benchmark/benchmark.h>

#include "marl-geo/route/folder.hpp"
#include "marl-geo/route/pipeline.hpp"
#include "standin/geodata/service.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

/// The valley's 10 km stage, from a warm cache to its folder.
void route_10km_from_cache(benchmark::State& state) {
    const standin::GeodataService service;
    const test::TempFolder folder;
    GeoContext context = make_geo_context();
    context.services = service.url();
    context.cache_dir = folder / "cache";
    context.notice = [](std::string_view) {};

    const auto start = standin::valley::main_road_place(standin::stage_start_m);
    const auto finish = standin::valley::main_road_place(standin::stage_finish_m);
    // The empty middle list means no places between start and finish.
    const RouteRequest request{RouteRequest::Points{{start.lat, start.lon}, {}, {finish.lat, finish.lon}}};
    // This untimed run fetches the geodata, so that the passes below find it in the cache.
    test::must(route_from_osm(context, request));

    for (auto _ : state) test::must(write_route_folder(folder / "route", test::must(route_from_osm(context, request))));
}
BENCHMARK(route_10km_from_cache)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace
}  // namespace marl::geo
