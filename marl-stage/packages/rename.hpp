#pragma once

// Copying a package under other names. The game finds objects by hashes of their names, so these are made anew.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "marl-uasset/package/zen.hpp"

namespace marl::stage {

struct RenamePair {
    std::string from;
    std::string to;
};

/// Which level to clone, and under what id.
struct CloneSpec {
    std::string level;
    std::string baked_data;
    std::string id;
    std::vector<RenamePair> extra_pairs{};  ///< further packages that the copies must know by another path
};

/// Exact pairs are tried first, then prefix pairs, each in order. Case counts.
struct RenameTable {
    std::vector<RenamePair> exact{};
    std::vector<RenamePair> prefixes{};  ///< these also rename what lies under `from` + "/"

    /// The level with its cells, its baked data and the extra pairs.
    [[nodiscard]] static RenameTable for_stage(const CloneSpec& spec);
    /// One package and its principal object.
    [[nodiscard]] static RenameTable for_package(std::string_view old_path, std::string_view new_path);

    [[nodiscard]] std::optional<std::string> lookup(std::string_view name) const;
};

struct RenamedPackage {
    Bytes bytes;
    std::vector<std::string> names;  ///< the new name map
    size_t renamed_names = 0;
    size_t rehashed_exports = 0;
};

/// Renames every name and imported package that the table knows. Fails on a stored hash that is not the one of the
/// old name, since the new one could then not be trusted.
[[nodiscard]] Result<RenamedPackage> rename_package(ByteView bytes, const RenameTable& table);

/// The bytes of `rename_package`.
[[nodiscard]] Result<Bytes> copy_package_renamed(ByteView bytes, const RenameTable& table);

}  // namespace marl::stage
