#pragma once

// Sizes and field positions of a Zen package header, for code that patches or writes its bytes.

#include <cstddef>
#include <cstdint>

namespace marl::uasset {

/// The fixed summary that opens a package.
namespace summary {
inline constexpr size_t size = 60;
inline constexpr size_t header_size_at = 4;
inline constexpr size_t name_at = 8;
inline constexpr size_t public_export_hashes_at = 24;
inline constexpr size_t import_map_at = 28;
inline constexpr size_t export_map_at = 32;
inline constexpr size_t export_bundle_entries_at = 36;
inline constexpr size_t dependency_headers_at = 40;
inline constexpr size_t dependency_entries_at = 44;
inline constexpr size_t imported_package_names_at = 48;
inline constexpr size_t cell_import_map_at = 52;
inline constexpr size_t cell_export_map_at = 56;
}  // namespace summary

/// One entry of the export map.
namespace export_entry {
inline constexpr size_t size = 72;
inline constexpr size_t serial_offset_at = 0;        // u64
inline constexpr size_t serial_size_at = 8;          // u64
inline constexpr size_t name_at = 16;                // u32 index, u32 number
inline constexpr size_t outer_at = 24;               // ObjectIndex
inline constexpr size_t public_export_hash_at = 56;  // u64
inline constexpr size_t object_flags_at = 64;        // u32
}  // namespace export_entry

/// One entry of the bulk data map.
namespace bulk_entry {
inline constexpr size_t size = 32;
inline constexpr size_t serial_offset_at = 0;  // u64
inline constexpr size_t serial_size_at = 16;   // u64
inline constexpr size_t flags_at = 24;         // u32
}  // namespace bulk_entry

inline constexpr size_t export_bundle_entry_size = 8;
inline constexpr size_t dependency_header_size = 20;
inline constexpr size_t dependency_entry_size = 4;

inline constexpr uint32_t object_flag_public = 0x1;
inline constexpr uint32_t object_flag_class_default = 0x10;

}  // namespace marl::uasset
