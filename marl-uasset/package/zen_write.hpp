#pragma once

// Writing a package back after its names or the data of some exports changed. All the rest is copied byte for byte.

#include <span>
#include <string>

#include "marl-uasset/package/zen.hpp"

namespace marl::uasset {

/// New serial data for one export. Of two for the same export the first holds; one for no export is ignored.
struct ExportReplacement {
    size_t index = 0;
    Bytes data;
};

/// `names` is the whole new name map. The exports keep the order that their data had, which must have no gap.
[[nodiscard]] Result<Bytes> write_package(ByteView bytes, const ZenPackage& package, std::span<const std::string> names,
                                          std::span<const ExportReplacement> replacements);

/// `write_package`, for names that must begin with the package's own.
[[nodiscard]] Result<Bytes> write_package_extending_names(ByteView bytes, const ZenPackage& package,
                                                          std::span<const std::string> names,
                                                          std::span<const ExportReplacement> replacements);

/// `write_package`, for distinct names that replace the package's own one for one.
[[nodiscard]] Result<Bytes> write_package_renamed(ByteView bytes, const ZenPackage& package,
                                                  std::span<const std::string> names);

}  // namespace marl::uasset
