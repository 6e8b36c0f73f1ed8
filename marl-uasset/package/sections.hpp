#pragma once

// What the package edits share: a header taken apart into its sections, and put together again with new offsets.

#include <array>
#include <cstdint>
#include <vector>

#include "marl-uasset/package/zen.hpp"

namespace marl::uasset {

/// A package as consecutive borrowed pieces. An edit points some of them at new bytes, then calls `join_sections`.
struct Sections {
    ByteView summary;
    ByteView names;
    ByteView bulk_data_map;
    ByteView public_export_hashes;
    ByteView import_map;
    ByteView export_map;
    ByteView cell_import_map;
    ByteView cell_export_map;
    ByteView export_bundle_entries;
    ByteView dependency_headers;
    ByteView dependency_entries;
    ByteView imported_package_names;
    std::vector<ByteView> data;  ///< Everything after the header.
};

/// Fails when the names run into the sections that follow them.
[[nodiscard]] Result<Sections> split_sections(const ZenPackage& package, ByteView bytes);

/// The pieces end to end, with the header size and section offsets that result. `what` is the context of the error
/// for a header beyond 32 bits.
[[nodiscard]] Result<Bytes> join_sections(const Sections& sections, std::string_view what);

/// Where one export's dependency entries lie in the package's table.
struct DependencyHeader {
    int32_t first = 0;
    std::array<uint32_t, 4> counts{};  ///< By `DependencyKind`.

    [[nodiscard]] uint64_t total() const;
};

[[nodiscard]] size_t dependency_header_count(const ZenPackage& package);
[[nodiscard]] size_t dependency_entry_count(const ZenPackage& package);

/// The header as stored, unchecked against the table.
[[nodiscard]] Result<DependencyHeader> read_dependency_header(const ZenPackage& package, ByteView bytes,
                                                              size_t export_index);
/// The same, refused with the context `what` unless its entries lie inside the table.
[[nodiscard]] Result<DependencyHeader> read_checked_dependency_header(const ZenPackage& package, ByteView bytes,
                                                                      size_t export_index, std::string_view what);
void write_dependency_header(Bytes& out, const DependencyHeader& header);

}  // namespace marl::uasset
