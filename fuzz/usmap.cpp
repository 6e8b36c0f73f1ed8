// Any bytes as a type mappings file, and as the body of one: what loads must flatten, print and be written back.

#include "marl-uasset/property/usmap.hpp"

#include <tuple>

namespace marl::uasset {
namespace {

void exercise(const Result<Schema>& schema) {
    if (!schema) return;
    for (const auto& [name, layout] : schema->structs) {
        std::ignore = schema->slots(name);
        for (const PropSchema& prop : layout.props) std::ignore = to_string(prop.prop_type);
    }
    if (!read_schema(write_usmap(*schema))) fatal("written mappings do not load");
}

}  // namespace
}  // namespace marl::uasset

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace marl::uasset;
    exercise(read_schema({data, size}));
    if (size > 0) exercise(read_schema_body(data[0] % 6, {data + 1, size - 1}));
    return 0;
}
