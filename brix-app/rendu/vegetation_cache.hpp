#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "brix-app/rendu/computed_once.hpp"
#include "brix-app/rendu/route_rasters.hpp"
#include "brix-app/rendu/vegetation.hpp"

namespace brix::app {

using SharedVegetation = std::shared_ptr<const VegetationPreview>;

/// The folder in the preview's cache that holds each stage's vegetation file.
inline constexpr std::string_view vegetation_folder = "vegetation";

/// Route states that may be in memory at once, lent to a request or kept: each can take gigabytes.
inline constexpr size_t max_routes_in_memory = 1;

/// Spares placing a stage's vegetation again: the last one asked for stays in memory, and each stage's in a file.
class VegetationCache {
public:
    /// The vegetation of the stage's route and edits as they are now. A stage's is read or computed by one request at a
    /// time, while other stages' go on as far as `max_routes_in_memory` allows; a request for the one in memory waits
    /// for none. Each stage's file lies in `cache_dir`.
    [[nodiscard]] LibraryResult<SharedVegetation> current_vegetation(const InstalledGame& game, const Path& cache_dir,
                                                                     const StageFolder& stage);

    /// The most route states that were in memory at once.
    [[nodiscard]] size_t most_routes_in_memory() const;

private:
    struct Inputs;

    using RouteId = std::pair<std::string, uint64_t>;  ///< The stage and the version of its route set.

    SharedVegetation find_cached_vegetation(std::string_view id, uint64_t key);
    std::shared_ptr<std::mutex> stage_lock(const std::string& id);
    /// `route_text` is the route.json read, when one was.
    TextResult<VegetationPreview> load_or_compute(const Inputs& inputs, const Path& cache_file,
                                                  std::optional<std::string>& route_text);
    TextResult<PreviewPlacement> place(const Inputs& inputs, std::optional<std::string>& route_text);
    std::optional<PreviewRouteState> borrow_route(const RouteId& wanted);
    void give_back_route(RouteId id, std::optional<PreviewRouteState> route);

    /// Read at the first request: a game found later counts only after a restart.
    ComputedOnce<std::optional<HostInformation>> host_;

    /// A stage's lock guards its cache file and its route while it is out of `route_`. Taken before the others.
    std::mutex stage_locks_lock_;
    std::map<std::string, std::shared_ptr<std::mutex>> stage_locks_;

    /// The routes lent to requests, and the route of the last stage placed unless a request has it out.
    mutable std::mutex route_lock_;
    std::condition_variable route_given_back_;
    size_t routes_lent_ = 0;
    size_t most_routes_ = 0;
    RouteId route_id_;
    std::optional<PreviewRouteState> route_;

    std::mutex last_lock_;
    std::string last_id_;
    SharedVegetation last_;
};

}  // namespace brix::app
