#pragma once

#include <functional>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"

namespace marl::iostore {

/// Runs once every check of the source and of the folder has passed, before anything is written; its failure ends the
/// copy there.
using BeforeWriting = std::function<Result<>()>;

/// Copies a container into another, existing folder under the same name, uncompressed. Chunks keep their ids, order
/// and paths; the container header is rebuilt from the packages and their imports alone.
/// Returns the number of chunks in the source.
[[nodiscard]] Result<size_t> repack_container(
    const Path& utoc_path, const Path& folder, const BeforeWriting& before_writing = [] { return Result<>(); });

}  // namespace marl::iostore
