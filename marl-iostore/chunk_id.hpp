#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace marl::iostore {

/// What a chunk holds. A table of contents may carry any other byte, which is kept as it is.
enum class ChunkType : uint8_t {
    Invalid = 0,
    ExportBundleData = 1,
    BulkData = 2,
    OptionalBulkData = 3,
    MemoryMappedBulkData = 4,
    ScriptObjects = 5,
    ContainerHeader = 6,
    ExternalFile = 7,
    ShaderCodeLibrary = 8,
    ShaderCode = 9,
    PackageStoreEntry = 10,
    DerivedData = 11,
    EditorDerivedData = 12,
    PackageResource = 13,
};

/// The identity of a chunk, for instance `{.id = package_id, .type = ChunkType::BulkData}`.
struct ChunkId {
    uint64_t id = 0;  ///< A package id, or the container id for the container header.
    uint16_t index = 0;
    uint8_t padding = 0;  ///< Stored and compared like the rest, so that a copied id keeps its 12 bytes.
    ChunkType type = ChunkType::Invalid;

    friend auto operator<=>(const ChunkId&, const ChunkId&) = default;
};

/// The enumerator's name, or "Unknown(20)".
[[nodiscard]] std::string to_string(ChunkType type);

/// "00000000000000ab:0:ExportBundleData".
[[nodiscard]] std::string to_string(const ChunkId& id);

}  // namespace marl::iostore
