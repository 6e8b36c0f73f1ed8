#pragma once

#include "brix-app/host/app_state.hpp"
#include "marl-base/platform/system.hpp"

namespace brix::app {

/// Where the 3D preview keeps what is costly to make: BRIX_CACHE, or else "cache" beside the library. It may not exist.
[[nodiscard]] inline Path render_cache_dir(const AppState& app) {
    if (const auto chosen = environment_path("BRIX_CACHE")) return *chosen;
    const Path& library = app.stage_library->folder;
    const Path folder = library.has_filename() ? library : library.parent_path();
    return folder.parent_path() / "cache";
}

}  // namespace brix::app
