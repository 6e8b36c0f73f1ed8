/*
 * Checks that a header which parses is still equal after it is written and parsed again, starting
 * from small valid headers.
 */
#include "marl-iostore/container_header.hpp"

#include "fuzz/seeding.hpp"

using namespace marl;
using namespace marl::iostore;

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned seed) {
    return mutate_or_seed(data, size, max_size, seed, [](unsigned turn) {
        // Versions 3, 4 and 5 take turns: turn 4 gives version 4.
        return write_container_header({.version = 3 + turn % 3,
                                       .packages = {{1, {{2, 3}, {{4}}}}, {5, {{6}}}},
                                       .redirect_names = {"Nom", "é"},
                                       .localized_packages = {{7, 8}},
                                       .package_redirects = {{9, 10, 11}},
                                       .soft_references = SoftReferences{{12}, {13}}});
    });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto header = parse_container_header({data, size});
    // The value() call also stops the run if the parser refuses what the writer made from an
    // accepted header.
    if (header && parse_container_header(write_container_header(*header)).value() != *header) {
        fatal("the header changed when written");
    }
    return 0;
}
