/*
 * Checks that an index which can be read lists the same files after it is written and read again.
 */
#include "marl-iostore/directory_index.hpp"

#include "fuzz/seeding.hpp"

using namespace marl;
using namespace marl::iostore;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, [](unsigned turn) {
        DirectoryIndex index{"../"};
        // Makes one to eight files; the last part keeps the paths distinct, as in "0/é1/4" for i =
        // 4.
        for (unsigned i = 0; i <= turn % 8; ++i) index.insert(format("{}/é{}/{}", i % 2, i % 3, i), i).value();
        return write_directory_index(index);
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto index = read_directory_index({data, size});
    if (!index || index->file_entries.empty()) return 0;
    const auto files = index->files();
    // Fewer files than entries is accepted; more means that an entry was reached twice.
    if (files.size() > index->file_entries.size()) fatal("a file is listed twice");
    if (read_directory_index(write_directory_index(*index)).value().files() != files)
        fatal("the index changed when written");
    return 0;
}
