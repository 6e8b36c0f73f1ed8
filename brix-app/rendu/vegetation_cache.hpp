#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "brix-app/rendu/computed_once.hpp"
#include "brix-app/rendu/route_rasters.hpp"
#include "brix-app/rendu/vegetation.hpp"

namespace brix::app {

using SharedVegetation = std::shared_ptr<const VegetationPreview>;

/// Spares placing a stage's vegetation again: the last one asked for stays in memory, and each stage's in a file.
class VegetationCache {
public:
    /// The vegetation of the stage's route and edits as they are now. One is read or computed at a time; a request for
    /// the one in memory does not wait for that.
    [[nodiscard]] ApiResult<SharedVegetation> read_vegetation_cache(const AppState& app, const StageFolder& stage);

private:
    struct Inputs;

    SharedVegetation find_cached_vegetation(std::string_view id, uint64_t key);
    RenderResult<VegetationPreview> load_or_compute(const Inputs& inputs, const Path& cache_file);
    RenderResult<PreviewPlacement> place(const Inputs& inputs);

    /// Read at the first request: a game found later counts only after a restart.
    ComputedOnce<std::optional<HostInformation>> host_;

    std::mutex work_lock_;  ///< Taken before `last_lock_`. Guards the route and the files.
    std::pair<std::string, int64_t> route_id_and_version_;
    std::optional<PreviewRouteState> route_;

    std::mutex last_lock_;
    std::string last_id_;
    SharedVegetation last_;
};

}  // namespace brix::app
