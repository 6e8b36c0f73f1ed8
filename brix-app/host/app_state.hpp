#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brix-app/host/jobs.hpp"
#include "brix-app/host/page_files.hpp"
#include "brix-app/library/library.hpp"

namespace brix::app {

class SharedUpdateState;

class RenderCache;
class VegetationCache;

/// A running Stagewright. Made once at start and then only read, by every thread; what it points at has its own locks.
struct AppState {
    std::string token;
    std::vector<std::string> allowed_hosts;
    Path brix_exe;
    UiSource ui_source;
    std::optional<Path> paks_dir;
    std::optional<Path> usmap_path;
    std::optional<std::string> game_build;  ///< known only through Steam
    std::optional<Path> mods_dir;
    std::shared_ptr<StageLibrary> stage_library;
    std::shared_ptr<JobTable> job_table;
    std::shared_ptr<RenderCache> render_cache;
    std::shared_ptr<VegetationCache> vegetation_cache;
    /// Held while the textures of the 3D view are taken out of the game.
    std::shared_ptr<std::mutex> game_render_lock = std::make_shared<std::mutex>();
    std::shared_ptr<SharedUpdateState> update_state;  ///< null in a build without updates
};

}  // namespace brix::app
