#pragma once

// A package laid out field by field, without the code under test, so that an edit can be compared with the bytes
// that the edited description gives.

#include <array>
#include <string>
#include <vector>

#include "marl-base/cursor.hpp"

namespace marl::uasset {

struct SampleExport {
    MappedName name;
    uint64_t outer = ~uint64_t{0};
    std::string data;
    std::array<std::vector<int32_t>, 4> dependencies;
    uint64_t public_hash = 0;
    uint32_t flags = 0x8;
};

/// A level (export 0) that holds Rock_1 (1), which holds a mesh (2), and Tree (3). The data is not in export order.
struct SamplePackage {
    std::vector<std::string> names{"/Game/Maps/Stage", "Stage", "Rock", "Mesh", "Tree"};
    size_t bulk_map_size = 64;
    std::vector<uint64_t> hashes{0xAAAA};
    std::vector<uint64_t> imports{0x4000'0000'0000'04D2, 0x8000'0000'0000'0000, 0xC000'0000'0000'0000};
    std::vector<SampleExport> exports{
        {.name = {1, 0}, .data = "level", .dependencies = {{{}, {}, {2, 3}, {3}}}, .public_hash = 0x77, .flags = 0x9},
        {.name = {2, 2}, .outer = 0, .data = "rock", .dependencies = {{{1}, {-1}, {3}, {}}}},
        {.name = {3, 0}, .outer = 1, .data = "mesh data", .dependencies = {{{2}, {}, {-2}, {}}}},
        {.name = {4, 0}, .outer = 0, .data = "tree", .dependencies = {{{1}, {}, {}, {}}}},
    };
    std::vector<size_t> data_order{2, 0, 1, 3};
    std::vector<uint32_t> bundle{0, 0, 1, 0, 2, 0, 3, 0, 2, 1, 1, 1, 3, 1, 0, 1};  ///< Export, command, export…
    std::vector<std::pair<std::string, uint32_t>> imported_packages{{"/Game/SM_Rock", 3}};

    [[nodiscard]] Bytes bytes() const;
};

}  // namespace marl::uasset
