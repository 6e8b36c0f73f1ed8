#pragma once

#include <functional>

#include "marl-base/path.hpp"
#include "marl-base/result.hpp"
#include "marl-iostore/container_set.hpp"

namespace marl::iostore {

/// Runs once every check of the source and of the folder has passed, before anything is written, with the folder held,
/// which the copy is written into and whose path is the one resolved then (links followed); its failure ends the copy
/// there.
using BeforeWriting = std::function<Result<>(const Folder& held_folder)>;

/// The set that the copy of the container `name` is written into, as its container alone (`write_container_alone`).
using CopySet = std::function<FileSet(std::string_view name)>;

/// Copies a container into another, existing folder under the same name, uncompressed. The folder is held once, so
/// that a link in its path that is pointed elsewhere meanwhile, or the folder moved away, leads nothing elsewhere.
/// Chunks keep their ids, order and paths; the container header is rebuilt from the packages and their imports alone.
/// The copy replaces the set that `copy_set` gives, the container's own three files unless it is one of a larger set.
/// Returns the number of chunks in the source.
[[nodiscard]] Result<size_t> repack_container(
    const Path& utoc_path, const Path& folder,
    const BeforeWriting& before_writing = [](const Folder&) { return Result<>(); },
    const CopySet& copy_set = container_file_set);

}  // namespace marl::iostore
