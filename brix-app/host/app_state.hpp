#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "brix-app/host/jobs.hpp"
#include "brix-app/host/page_files.hpp"
#include "brix-app/library/game.hpp"
#include "brix-app/library/host_timing.hpp"
#include "brix-app/library/install.hpp"
#include "brix-app/rendu/computed_once.hpp"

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
    InstalledGame game;
    std::shared_ptr<StageLibrary> stage_library;
    std::shared_ptr<JobTable> job_table;
    std::shared_ptr<RenderCache> render_cache;
    std::shared_ptr<VegetationCache> vegetation_cache;
    /// Read from the game when first needed (`host_markers`).
    std::shared_ptr<ComputedOnce<std::optional<marl::stage::HostMarkers>>> host_markers =
        std::make_shared<ComputedOnce<std::optional<marl::stage::HostMarkers>>>();
    /// Held while the textures of the 3D view are taken out of the game.
    std::shared_ptr<std::mutex> game_render_lock = std::make_shared<std::mutex>();
    std::shared_ptr<SharedUpdateState> update_state;  ///< null in a build without updates
};

/// The race markers of the game's host level, which the page's rules and the build requests share.
[[nodiscard]] inline const std::optional<marl::stage::HostMarkers>& host_markers(const AppState& app) {
    return app.host_markers->get([&] { return read_host_markers(app.game); });
}

/// An install's hold on builds, taken in the job table.
[[nodiscard]] inline HoldBuilds build_hold_in(const std::shared_ptr<JobTable>& jobs) {
    return [jobs]() -> BuildsHeld {
        auto hold = jobs->hold_builds();
        return hold ? std::make_shared<const BuildHold>(*std::move(hold)) : nullptr;
    };
}

}  // namespace brix::app
