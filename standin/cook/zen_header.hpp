#pragma once

// The last step of cooking: from tables whose references are all resolved to the bytes of a package.

#include <array>

#include "marl-base/cursor.hpp"
#include "standin/cook/package.hpp"

namespace standin {

struct LinkedExport {
    MappedName name;
    uasset::ObjectIndex outer;
    uasset::ObjectIndex class_index;
    uasset::ObjectIndex super_index;
    uasset::ObjectIndex template_index;
    uint64_t public_export_hash = 0;
    uint32_t flags = 0;
    Bytes data;
    std::array<std::vector<int32_t>, 4> dependencies;  ///< Package indices, by `DependencyKind`.
};

struct LinkedPackage {
    MappedName name;
    uint32_t flags = 0;
    std::vector<std::string> names;
    std::vector<BulkEntry> bulk_map;
    std::vector<std::string> imported_packages;
    std::vector<uint64_t> imported_hashes;
    std::vector<uasset::ObjectIndex> import_map;
    std::vector<LinkedExport> exports;
    std::vector<uasset::ExportBundleEntry> bundle;
};

[[nodiscard]] Bytes write_zen_package(const LinkedPackage& package);

}  // namespace standin
