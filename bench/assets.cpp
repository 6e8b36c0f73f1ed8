// The index of a large game, and the two kinds of virtual texture.

#include <benchmark/benchmark.h>

#include "marl-iostore/container_set.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/asset/game_index.hpp"
#include "marl-uasset/asset/ground_colour.hpp"
#include "standin/game/texture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using test::must;

// 10 containers of 20,000 packages make the 200,000 of the benchmark's name.
constexpr size_t container_count = 10;
constexpr size_t packages_per_container = 20'000;

// Area carries the container's number, so no path recurs in another container. Package 12,345 of
// container 3 is Area3/Set123/SM_Prop12345.uasset. The data of each package is its own path, some
// 50 bytes, which keeps the set-up small.
Result<> add_packages(iostore::ContainerWriter& writer, size_t container) {
    for (size_t i = 0; i < packages_per_container; ++i) {
        const std::string path = format("../../../marl/Content/Area{}/Set{}/SM_Prop{}.uasset", container, i / 100, i);
        MARL_TRY(writer.add_package(iostore::package_id_from_name(path), path, as_bytes(path), {}));
    }
    return {};
}

void index_of_200000_packages(benchmark::State& state) {
    const test::TempFolder paks;
    for (size_t container = 0; container < container_count; ++container) {
        must(iostore::write_container_set(paks.path(), format("pakchunk{}", container), iostore::game_mount_point,
                                          [&](auto& writer) { return add_packages(writer, container); }));
    }
    // Each pass loads the index anew from the containers written once above.
    for (auto _ : state) benchmark::DoNotOptimize(must(GameIndex::load(paks.path())).packages.size());
}
BENCHMARK(index_of_200000_packages)->Unit(benchmark::kMillisecond);

/// Grainy greens: no two blocks are alike, so each is fitted.
uint32_t grain(size_t x, size_t y) {
    // The mask leaves 0 to 31 in each of the three low bytes. The largest sums are 0x3F, 0x57 and
    // 0x4F, so no byte carries into the next and the top byte stays 0xFF.
    return 0xFF203830 + (static_cast<uint32_t>((x * 0x9E3779B1 ^ y * 0x85EBCA6B) * 0xC2B2AE35 >> 20) & 0x1F1F1F);
}

void ground_colour_16384(benchmark::State& state) {
    const GroundArea area{.max_x_cm = 400'000, .max_y_cm = 400'000};
    // The colour depends on the texel alone, so the points may come in batches of any size and
    // order. With a footprint of 0.25, a coordinate of 10.1 gives 40.4 and the cast keeps 40.
    // Coordinates must not be negative, since they become unsigned.
    const auto sample = [](std::span<const Vec2> points, double footprint_m, std::span<uint32_t> colours) {
        for (size_t i = 0; i < points.size(); ++i) {
            const Vec2 texel = points[i] / footprint_m;
            colours[i] = grain(static_cast<size_t>(texel.x), static_cast<size_t>(texel.y));
        }
    };
    for (auto _ : state) benchmark::DoNotOptimize(build_ground_colour_vt(area, sample).header.size());
}
BENCHMARK(ground_colour_16384)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

void mask_1024(benchmark::State& state) {
    // Painted once, outside the timing.
    const MipLevel picture = standin::paint(1024, grain);
    for (auto _ : state) benchmark::DoNotOptimize(must(write_vt_built_data(picture.pixels, 1024, BlockFormat::Bc3)));
}
BENCHMARK(mask_1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace marl::uasset
