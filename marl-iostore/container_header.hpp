#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"

namespace marl::iostore {

using ShaderMapHash = std::array<uint8_t, 20>;

/// What the engine knows of a package before it loads it.
struct StoreEntry {
    std::vector<uint64_t> imported_packages{};  ///< Package ids.
    std::vector<ShaderMapHash> shader_map_hashes{};

    friend bool operator==(const StoreEntry&, const StoreEntry&) = default;
};

struct StoredPackage {
    uint64_t id = 0;
    StoreEntry entry;

    friend bool operator==(const StoredPackage&, const StoredPackage&) = default;
};

struct LocalizedPackage {
    uint64_t source = 0;
    uint64_t name = 0;  ///< A reference into `ContainerHeader::redirect_names`, as its 64 stored bits.

    friend bool operator==(const LocalizedPackage&, const LocalizedPackage&) = default;
};

struct PackageRedirect {
    uint64_t source = 0;
    uint64_t target = 0;
    uint64_t name = 0;

    friend bool operator==(const PackageRedirect&, const PackageRedirect&) = default;
};

struct SoftReferences {
    std::vector<uint64_t> package_ids;
    Bytes package_indices;

    friend bool operator==(const SoftReferences&, const SoftReferences&) = default;
};

/// The chunk that lists a container's packages.
struct ContainerHeader {
    uint32_t version = 5;  ///< 3, 4 or 5.
    uint64_t container_id = 0;
    std::vector<StoredPackage> packages;
    std::vector<uint64_t> optional_segment_package_ids;
    Bytes optional_segment_entries;
    std::vector<std::string> redirect_names;
    std::vector<LocalizedPackage> localized_packages;
    std::vector<PackageRedirect> package_redirects;
    std::optional<SoftReferences> soft_references;  ///< From version 4 on.

    friend bool operator==(const ContainerHeader&, const ContainerHeader&) = default;
};

/// Bytes after the header, such as its padding, are ignored.
[[nodiscard]] Result<ContainerHeader> parse_container_header(ByteView bytes);
[[nodiscard]] Bytes write_container_header(const ContainerHeader& header);

}  // namespace marl::iostore
