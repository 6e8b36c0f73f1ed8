/*
 * Feeds the input to the request reader in pieces, then hands a request that was read to the JSON
 * body reader and the page lookup, whose results are ignored.
 */
#include "brix-app/host/page_files.hpp"
#include "brix-app/host/request_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brix::app;
    if (size == 0) return 0;
    // The first byte sets how many bytes arrive at a time.
    const size_t piece = size_t{data[0]} + 1;
    std::string_view rest = as_text({data + 1, size - 1});
    const auto request = read_request([&](std::span<uint8_t> into) {
        const size_t got = rest.copy(reinterpret_cast<char*>(into.data()), piece);
        rest.remove_prefix(got);
        return got;
    });
    // A read can succeed without giving a request, hence the two tests.
    if (request && *request) {
        std::ignore = read_json_body(**request);
        std::ignore = page_file(EmbeddedFiles(), (*request)->path, "");
    }
    return 0;
}
