#pragma once

// Edits of what a package imports and of what its exports wait for. Each returns new bytes; export data is untouched.

#include <span>
#include <string>
#include <vector>

#include "marl-uasset/package/zen.hpp"

namespace marl::uasset {

/// An edited package, and the position that each requested import or export has in it.
struct EditedPackage {
    Bytes bytes;
    std::vector<size_t> indexes;
};

struct ImportRequest {
    std::string package_name;
    uint64_t public_export_hash = 0;
};

/// Makes objects of other packages referable. An object that is already imported keeps its entry.
[[nodiscard]] Result<EditedPackage> add_imports(ByteView bytes, std::span<const ImportRequest> requests);

/// Replaces the imported package names, which the import map refers to by position.
[[nodiscard]] Result<Bytes> set_imported_package_names(ByteView bytes, std::span<const std::string> names);

/// Appends the last section of a header: the names without their number suffix, then the numbers.
void write_imported_package_names(Bytes& out, std::span<const std::string> names);

struct Dependency {
    DependencyKind kind = DependencyKind::CreateBeforeCreate;
    int32_t index = 0;  ///< A package index: see `package_index_of_import` and `package_index_of_export`.
};

/// Makes one export wait for more objects. A dependency that it already has in the same kind is not repeated.
[[nodiscard]] Result<Bytes> add_dependencies(ByteView bytes, size_t export_index,
                                             std::span<const Dependency> dependencies);

struct ExportDependency {
    size_t export_index = 0;
    Dependency dependency;
};

/// The same for any number of exports, in one pass over the package.
[[nodiscard]] Result<Bytes> add_dependencies(ByteView bytes, std::span<const ExportDependency> dependencies);

}  // namespace marl::uasset
