#pragma once

// Making a package use the objects of other packages.

#include <span>
#include <string>
#include <string_view>

#include "marl-uasset/asset/asset.hpp"
#include "marl-uasset/package/zen_imports.hpp"

namespace marl::stage {

/// The object named after its package: "/Game/SM_Rock" gives "/Game/SM_Rock.SM_Rock".
[[nodiscard]] std::string principal_object_path(std::string_view package);
/// What other packages import that object by.
[[nodiscard]] uint64_t principal_export_hash(std::string_view package);

/// Imports the principal object of each package: a material, a mesh, a texture. The game must have it, unless it is
/// one of a stage's own. Gives one import index a path.
[[nodiscard]] Result<uasset::EditedPackage> import_materials(const uasset::GameIndex& game, ByteView bytes,
                                                             std::span<const std::string> packages);

/// What the properties of `asset` must call the principal object of a package that it imports. The game finds a package
/// whatever the case of its path, but an import is spelt as that package spells itself.
[[nodiscard]] std::string imported_object_path(const uasset::Asset& asset, std::string_view package);

/// An export whose data refers to an import, which the game must therefore create before it reads that export.
struct ImportUse {
    size_t export_index = 0;
    size_t import_index = 0;
};

/// Records all the uses in one pass over the package.
[[nodiscard]] Result<Bytes> add_import_dependencies(ByteView bytes, std::span<const ImportUse> uses);
[[nodiscard]] Result<Bytes> add_import_dependencies(ByteView bytes, size_t export_index,
                                                    std::span<const size_t> import_indexes);

/// The k-th export uses the k-th import, while both lists last.
[[nodiscard]] std::vector<ImportUse> pairwise_uses(std::span<const size_t> export_indexes,
                                                   std::span<const size_t> import_indexes);

}  // namespace marl::stage
