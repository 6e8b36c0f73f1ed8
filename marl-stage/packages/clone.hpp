#pragma once

#include <functional>

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/packages/rename.hpp"
#include "marl-uasset/asset/game_index.hpp"

namespace marl::stage {

struct ClonedPackage {
    std::string old_path;
    std::string new_path;
    std::vector<std::string> leftover_names{};  ///< those that still hold the host level's short name
    size_t renamed_names = 0;
    size_t rehashed_exports = 0;
    size_t bytes_read = 0;  ///< bulk data included
};

/// Whether to copy the world-partition cell of that name.
using CellFilter = std::function<bool(std::string_view cell)>;

/// Sees each package, already renamed, just before it is written.
using PackageRewrite = std::function<Result<Bytes>(std::string_view new_path, Bytes bytes)>;

/// The host level under the id of a stage, with no further rename.
[[nodiscard]] CloneSpec host_clone_spec(std::string_view id);

/// Copies a level, its baked data and some of its cells under their new names, in the order of their old paths.
/// Of a package that the game ships several times, the version that it would load is taken.
[[nodiscard]] Result<std::vector<ClonedPackage>> clone_level(const uasset::GameIndex& game, const CloneSpec& spec,
                                                             const CellFilter& keep_cell, const PackageRewrite& rewrite,
                                                             iostore::ContainerWriter& writer);

}  // namespace marl::stage
