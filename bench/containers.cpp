// Block decoding beside zstd, the container writer, and how checking scales with threads.

#include <benchmark/benchmark.h>
#include <zstd.h>

#include "marl-base/parallel.hpp"
#include "marl-iostore/check.hpp"
#include "oarfish/decompress.hpp"
#include "standin/codec/compress.hpp"
#include "standin/codec/container.hpp"
#include "standin/codec/samples.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::iostore {
namespace {

using standin::codec::Coding;
using standin::codec::Format;
using standin::codec::Options;
using standin::codec::sample_data;
using test::must;

constexpr size_t chunk_size = 1 << 20;
constexpr size_t chunk_count = 64;

// `plain` has its full decoded length before any decoding, since the decoders write into it and do
// not resize it.
struct Block {
    Bytes packed;
    Bytes plain;
};

/// The compressed blocks of the real containers; none without them.
std::vector<Block> real_blocks() {
    std::vector<Block> blocks;
    for (const char* name : {"meshes/pakchunk1001-Windows.utoc", "old-toc/pakchunk1-Windows.utoc"}) {
        // The first missing container ends the list, so the result may hold the blocks of the
        // first container alone.
        if (!test::real_data(name)) break;
        const Container container = must(Container::open(*test::real_data(name)));
        const Bytes ucas = must(read_file(container.ucas_path));
        for (const CompressionBlock& stored : container.toc.blocks) {
            // Method 0 marks a block that is stored uncompressed, which leaves nothing to decode.
            if (stored.method == 0) continue;
            // The block owns its bytes, because `ucas` goes at the end of this container's turn.
            Block& block = blocks.emplace_back(to_bytes(ByteView(ucas).subspan(stored.offset, stored.compressed_size)),
                                               Bytes(stored.uncompressed_size));
            // Fills `plain` for those who compress it again, and stops the run before any timing
            // if a block does not decode.
            must(oarfish::decompress(block.packed, block.plain));
        }
    }
    return blocks;
}

/// The plain bytes of the real blocks, or made-up ones without them, compressed by `pack`.
template <class Pack>
std::vector<Block> repacked_blocks(Pack pack) {
    std::vector<Block> blocks = real_blocks();
    // Tops the list up to eight blocks. Without real data, seeds 0 to 7 make all of them; with
    // eight real blocks or more, none is made up.
    for (uint32_t seed = 0; blocks.size() < 8; ++seed) blocks.push_back({{}, sample_data(default_block_size, seed)});
    // Replaces the packed bytes of the real blocks too, so that all blocks are in the format under
    // test.
    for (Block& block : blocks) block.packed = pack(block.plain);
    return blocks;
}

// Runs every block through `decode` in each pass. The rate counts plain bytes, not packed ones.
// Both sums grow with the passes, so their number cancels out of the ratio: 300 plain bytes from
// 100 packed give 3 after one pass or a thousand. The list must not be empty, or the ratio would
// be 0 / 0; `real_kraken` checks this and `repacked_blocks` gives at least eight.
template <class Decode>
void time_decoding(benchmark::State& state, std::vector<Block> blocks, Decode decode) {
    double plain = 0;
    double packed = 0;
    for (auto _ : state) {
        for (Block& block : blocks) {
            decode(block);
            plain += static_cast<double>(block.plain.size());
            packed += static_cast<double>(block.packed.size());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(plain));
    state.counters["ratio"] = plain / packed;
}

void decode_block(Block& block) { must(oarfish::decompress(block.packed, block.plain)); }

void real_kraken(benchmark::State& state) {
    if (real_blocks().empty()) return state.SkipWithError("BRIX_REAL_DATA is not set");
    time_decoding(state, real_blocks(), decode_block);
}
BENCHMARK(real_kraken);

void zstd(benchmark::State& state) {
    const auto pack = [&](ByteView plain) {
        // The bound is the worst case, so the output has room whatever the input. The resize then
        // cuts the buffer to the size that was written, on which the ratio depends.
        Bytes packed(ZSTD_compressBound(plain.size()));
        packed.resize(
            ZSTD_compress(packed.data(), packed.size(), plain.data(), plain.size(), static_cast<int>(state.range(0))));
        return packed;
    };
    // One context serves all blocks, so its allocation stays out of the timing. The pointer frees
    // it with zstd's own function.
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    time_decoding(state, repacked_blocks(pack), [&](Block& block) {
        ZSTD_decompressDCtx(context.get(), block.plain.data(), block.plain.size(), block.packed.data(),
                            block.packed.size());
    });
}
BENCHMARK(zstd)->ArgName("level")->Arg(3)->Arg(19);

// Compression happens while the argument is made, before the timed loop. Decoding is the same as
// for the real blocks, so the results can be set side by side.
void reencoded(benchmark::State& state, const Options& options) {
    time_decoding(state, repacked_blocks([&](ByteView plain) { return compress(plain, options); }), decode_block);
}
BENCHMARK_CAPTURE(reencoded, kraken, Options{Format::Kraken});
BENCHMARK_CAPTURE(reencoded, mermaid, Options{Format::Mermaid});
BENCHMARK_CAPTURE(reencoded, kraken_stored_arrays, Options{Format::Kraken, 1, Coding::Stored});
BENCHMARK_CAPTURE(reencoded, mermaid_stored_arrays, Options{Format::Mermaid, 1, Coding::Stored});
BENCHMARK_CAPTURE(reencoded, leviathan_slowest, Options{Format::Leviathan, 4, Coding::RangesTans, 0, true});

void leviathan(benchmark::State& state) {
    reencoded(state, {Format::Leviathan, static_cast<unsigned>(state.range(0))});
}
BENCHMARK(leviathan)->ArgName("mode")->DenseRange(0, 5);

Result<> add_chunks(ContainerWriter& writer) {
    // Made at the first call and shared by all 64 packages and by later calls.
    static const Bytes chunk = sample_data(chunk_size, 0);
    for (size_t i = 0; i < chunk_count; ++i)
        MARL_TRY(writer.add_package(i, format("../../../Game/{}.uasset", i), chunk, {}));
    return {};
}

void write_into_memory(benchmark::State& state) {
    Bytes ucas;
    for (auto _ : state) {
        // The buffer is emptied but kept, so later passes can reuse its memory. The writer is new
        // each time, because `finish` consumes it.
        ucas.clear();
        ContainerWriter writer("bench", game_mount_point, sink_into(ucas));
        must(add_chunks(writer));
        must(std::move(writer).finish());
    }
    // 64 chunks of 1 MiB make 67,108,864 bytes a pass.
    state.SetBytesProcessed(state.iterations() * int64_t{chunk_count * chunk_size});
}
BENCHMARK(write_into_memory)->Unit(benchmark::kMillisecond);

void check(benchmark::State& state) {
    // Static, since the function is called again for each thread count and the container need be
    // written only once. The folder is declared first, so it outlives the container opened from
    // it.
    static const test::TempFolder folder;
    static const Container container = [] {
        must(standin::codec::write_compressed_container_set(folder.path(), "bench", game_mount_point, add_chunks));
        return must(Container::open(folder / "bench.utoc"));
    }();
    set_worker_count(static_cast<size_t>(state.range(0)));
    for (auto _ : state) must(check_chunks(container));
    // Puts the setting back to 0, so that the thread count does not carry over into what runs
    // next.
    set_worker_count(0);
    state.SetBytesProcessed(state.iterations() * int64_t{chunk_count * chunk_size});
}
// Runs with 1, 2, 4 and 8 threads. Wall time shows the gain from threads, and the CPU time of the
// whole process shows what they cost together.
BENCHMARK(check)->ArgName("threads")->RangeMultiplier(2)->Range(1, 8)->UseRealTime()->MeasureProcessCPUTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace marl::iostore
