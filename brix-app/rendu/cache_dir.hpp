#pragma once

#include "brix-app/library/library.hpp"
#include "marl-base/platform/system.hpp"

namespace brix::app {

/// Where the 3D preview keeps what is costly to make: BRIX_CACHE, or else "cache" beside the library. It may not exist.
[[nodiscard]] inline Path render_cache_dir(const StageLibrary& library) {
    if (const auto chosen = environment_path("BRIX_CACHE")) return *chosen;
    const Path folder = library.folder.has_filename() ? library.folder : library.folder.parent_path();
    return folder.parent_path() / "cache";
}

}  // namespace brix::app
