#pragma once

#include <optional>
#include <span>
#include <string>

#include "marl-uasset/package/zen_imports.hpp"

namespace marl::uasset {

/// Appends one copy of the private export `source` for each of `names`: same class, template, flags, data and
/// dependencies, loaded right after the source. Whatever waited for the source waits for the copies too.
/// `outers` gives each copy an existing export as its outer; without it they keep the source's.
/// Every call rewrites the package, so ask for all the copies of one source at once.
[[nodiscard]] Result<EditedPackage> add_exports_by_copy(ByteView bytes, size_t source,
                                                        std::span<const std::string> names,
                                                        std::optional<std::span<const size_t>> outers = {});

}  // namespace marl::uasset
