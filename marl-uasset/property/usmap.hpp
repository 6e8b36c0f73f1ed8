#pragma once

// The `.usmap` type mappings file: versions 0 to 5, plain or zstd, are read; version 4, plain, is written.

#include <span>

#include "marl-base/bytes.hpp"
#include "marl-base/path.hpp"
#include "marl-base/result.hpp"
#include "marl-uasset/property/schema.hpp"

namespace marl::uasset {

inline constexpr uint16_t usmap_magic = 0x30C4;
inline constexpr uint8_t usmap_written_version = 4;
inline constexpr uint32_t usmap_no_name = 0xFFFF'FFFF;

/// A failure names the file.
[[nodiscard]] Result<Schema> read_schema_file(const Path& path);

/// The same, from the bytes of a whole file.
[[nodiscard]] Result<Schema> read_schema(ByteView file);

/// The same, from what follows the header once it is decompressed.
[[nodiscard]] Result<Schema> read_schema_body(uint8_t version, ByteView body);

struct EnumSchema {
    std::string name;
    std::vector<EnumEntry> entries;
};

/// A whole file holding these records in this order. Lists and names are cut to the 65535 that the format can count.
[[nodiscard]] Bytes write_usmap(std::span<const EnumSchema> enums, std::span<const StructSchema> structs);

/// A whole file holding the schema's records, sorted by name.
[[nodiscard]] Bytes write_usmap(const Schema& schema);

}  // namespace marl::uasset
