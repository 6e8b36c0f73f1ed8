#pragma once

// The header of a cooked, unversioned Zen package. The export data is never copied: a `ZenPackage` points into the
// bytes it was parsed from, and every function that takes both must be given those same bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"
#include "marl-uasset/package/layout.hpp"
#include "marl-uasset/package/object_index.hpp"

namespace marl::uasset {

struct ExportEntry {
    std::string name;
    uint64_t cooked_serial_offset = 0;  ///< From the end of the header.
    uint64_t cooked_serial_size = 0;
    ObjectIndex outer;
    ObjectIndex class_index;
    ObjectIndex super_index;
    ObjectIndex template_index;
    uint64_t public_export_hash = 0;  ///< What other packages import it by; 0 for a private export.
    uint32_t object_flags = 0;
    size_t data_start = 0;  ///< From the start of the package.
};

struct ZenPackage {
    std::string name;
    uint32_t package_flags = 0;
    uint32_t cooked_header_size = 0;

    // Positions from the start of the package, in file order. Each section ends where the next one starts.
    size_t names_start = 0;
    size_t names_end = 0;  ///< Also the start of the bulk data map.
    size_t public_export_hashes_offset = 0;
    size_t import_map_offset = 0;
    size_t export_map_offset = 0;
    size_t cell_import_map_offset = 0;
    size_t cell_export_map_offset = 0;
    size_t export_bundle_entries_offset = 0;
    size_t dependency_headers_offset = 0;
    size_t dependency_entries_offset = 0;
    size_t imported_package_names_offset = 0;
    size_t header_size = 0;

    std::vector<std::string> names;
    std::vector<uint64_t> imported_public_export_hashes;
    std::vector<ObjectIndex> import_map;
    std::vector<ExportEntry> export_map;
    std::vector<std::string> imported_package_names;  ///< With their "_N" suffix, if any.
};

[[nodiscard]] Result<ZenPackage> parse_zen_package(ByteView bytes);

/// What a container's header lists for the package.
[[nodiscard]] std::vector<uint64_t> imported_package_ids(const ZenPackage& package);

/// The serial data of one export, borrowed from `bytes`.
[[nodiscard]] Result<ByteView> export_bytes(const ZenPackage& package, ByteView bytes, size_t export_index);

/// Where an export's entry lies in the package, for patching it in place.
[[nodiscard]] inline size_t export_entry_offset(const ZenPackage& package, size_t export_index) {
    return package.export_map_offset + export_entry::size * export_index;
}

struct BulkDataMap {
    size_t offset = 0;  ///< Of the first entry; see `bulk_entry` for its fields.
    size_t count = 0;
};

[[nodiscard]] Result<BulkDataMap> read_bulk_data_map(const ZenPackage& package, ByteView bytes);

enum class ExportCommand : uint32_t { Create, Serialize };

/// One step of the order in which the game loads a package's exports.
struct ExportBundleEntry {
    uint32_t export_index = 0;
    ExportCommand command = ExportCommand::Create;

    bool operator==(const ExportBundleEntry&) const = default;
};

/// Entry i lies at `export_bundle_entries_offset + export_bundle_entry_size * i`.
[[nodiscard]] Result<std::vector<ExportBundleEntry>> read_export_bundle(const ZenPackage& package, ByteView bytes);

/// What must be done to the other object before what is done to the export, in the order of the header's four counts.
/// As pairs of commands (the export's, the other object's): (0, 0), (0, 1), (1, 0), (1, 1).
enum class DependencyKind : uint8_t {
    CreateBeforeCreate,
    SerializeBeforeCreate,
    CreateBeforeSerialize,
    SerializeBeforeSerialize,
};

struct DependencyEntry {
    size_t offset = 0;  ///< Of the entry's i32 in the package, for patching it in place.
    int32_t index = 0;  ///< A package index.
    DependencyKind kind = DependencyKind::CreateBeforeCreate;
};

/// What one export waits for, in file order.
[[nodiscard]] Result<std::vector<DependencyEntry>> read_dependency_bundles(const ZenPackage& package, ByteView bytes,
                                                                           size_t export_index);

/// A parsed header with the bytes it came from.
struct PackageView {
    const ZenPackage& package;
    ByteView bytes;
};

/// The exports `next` to `end - 1`.
struct ExportRange {
    size_t next = 0;
    size_t end = 0;
};

/// The next export of `range` whose data or name differs between two versions of a package; `range` moves past it.
[[nodiscard]] std::optional<size_t> find_changed_export(ExportRange& range, PackageView before, PackageView after);

}  // namespace marl::uasset
