// Any bytes as a package: what parses must survive every edit, and what an edit returns must parse.

#include <algorithm>
#include <tuple>

#include "marl-uasset/package/zen_add.hpp"
#include "marl-uasset/package/zen_write.hpp"
#include "marl-uasset/tests/package/sample_package.hpp"

namespace marl::uasset {
namespace {

void expect_package(const Bytes& edited) {
    if (!parse_zen_package(edited)) fatal("an edited package does not parse");
}

void exercise(ByteView bytes) {
    const auto package = parse_zen_package(bytes);
    if (!package) return;
    std::ignore = read_bulk_data_map(*package, bytes);
    if (const auto written = write_package(bytes, *package, package->names, {})) expect_package(*written);

    const ImportRequest imports[] = {{"/Game/Added_1", 1}};
    if (const auto edited = add_imports(bytes, imports)) expect_package(edited->bytes);

    const Dependency dependencies[] = {{DependencyKind::CreateBeforeSerialize, -1}};
    const std::string names[] = {"Copy_1", "Copy_2"};
    const size_t outers[] = {0, 1};
    for (size_t index = 0; index < std::min<size_t>(package->export_map.size(), 3); ++index) {
        if (const auto edited = add_dependencies(bytes, index, dependencies)) expect_package(*edited);
        if (const auto edited = add_exports_by_copy(bytes, index, names, outers)) expect_package(edited->bytes);
    }
}

/// Random bytes seldom make a header, so the input is also taken as (position, byte) patches to a good one.
Bytes patched_sample(ByteView patches) {
    static const Bytes sample = SamplePackage().bytes();
    Bytes bytes = sample;
    for (; patches.size() >= 3; patches = patches.subspan(3)) {
        bytes[load<uint16_t>(patches.data()) % bytes.size()] = patches[2];
    }
    return bytes;
}

}  // namespace
}  // namespace marl::uasset

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    marl::uasset::exercise({data, size});
    marl::uasset::exercise(marl::uasset::patched_sample({data, size}));
    return 0;
}
