#pragma once

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace marl::iostore {

/// Copies a container into another, existing folder under the same name, uncompressed. Chunks keep their ids, order
/// and paths; the container header is rebuilt from the packages and their imports alone.
/// Returns the number of chunks in the source.
[[nodiscard]] Result<size_t> repack_container(const Path& utoc_path, const Path& folder);

}  // namespace marl::iostore
