// An input is a table of contents. Its chunks are read with the fuzzer's own program for data file: any bytes will do.

#include "fuzz/seeding.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-iostore/container.hpp"
#include "marl-iostore/container_writer.hpp"

using namespace marl;
using namespace marl::iostore;

// The limit handed to each chunk read, 1,048,576 bytes.
constexpr size_t chunk_limit = 1 << 20;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    // The turn sets both the number of packages and their size: turn 7 gives three packages of 7
    // bytes, turn 4 gives none.
    return mutate_or_seed(data, size, max_size, seed, [](unsigned turn) {
        Bytes ucas;
        ContainerWriter writer("seed", "../", sink_into(ucas));
        for (unsigned i = 0; i < turn % 4; ++i)
            writer.add_package(i, format("../Game/{}", i), Bytes(turn % 99'999), {}).value();
        Toc toc = parse_toc(std::move(writer).finish().value().utoc).value();
        // The name is put into the parsed table, which is then written again, so that the seed
        // lists a compression method.
        toc.method_names = {"Oodle"};
        return write_toc(toc);
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The path is looked up once and kept for all later runs.
    static const Path any_file = own_executable().value();
    auto toc = parse_toc({data, size});
    if (!toc) return 0;
    const Container container{std::move(*toc), any_file};
    // One chunk that fails to read does not stop the others from being tried.
    for (size_t entry = 0; entry < container.toc.chunk_ids.size(); ++entry)
        std::ignore = container.read_chunk(entry, chunk_limit);
    std::ignore = container.find_file("");
    return 0;
}
