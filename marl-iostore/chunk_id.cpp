/*
 * Spells chunk ids and their types for messages.
 */
#include "marl-iostore/chunk_id.hpp"

#include <array>

#include "marl-base/format.hpp"

namespace marl::iostore {

std::string to_string(ChunkType type) {
    // Names stand at their enumerators' values, so the order matters; 14 is already "Unknown(14)".
    constexpr std::array names{
        "Invalid",           "ExportBundleData", "BulkData",          "OptionalBulkData",  "MemoryMappedBulkData",
        "ScriptObjects",     "ContainerHeader",  "ExternalFile",      "ShaderCodeLibrary", "ShaderCode",
        "PackageStoreEntry", "DerivedData",      "EditorDerivedData", "PackageResource"};
    const auto value = static_cast<size_t>(type);
    return value < names.size() ? names[value] : format("Unknown({})", value);
}

// The padding is left out, so ids that differ only there read the same.
std::string to_string(const ChunkId& id) { return format("{:016x}:{}:{}", id.id, id.index, to_string(id.type)); }

}  // namespace marl::iostore
