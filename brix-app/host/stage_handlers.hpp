#pragma once

#include "brix-app/api/http.hpp"
#include "brix-app/host/jobs.hpp"
#include "brix-app/library/game.hpp"
#include "marl-stage/level/marker_map.hpp"

// The API routes about the stages of the library. `id` comes from the path, unchecked.

namespace brix::app {

/// A stage's summary, with its active job and whether its route follows its relief edits.
[[nodiscard]] ApiResult<Json> speciale_entry(StageLibrary& library, const JobTable& jobs, std::string_view id);
[[nodiscard]] Json list_speciales(StageLibrary& library, const JobTable& jobs);

/// These three queue a route job.
[[nodiscard]] ApiResult<Json> post_create_speciale(StageLibrary& library, JobTable& jobs, const Json& body);
[[nodiscard]] ApiResult<Json> post_plan(StageLibrary& library, JobTable& jobs, std::string_view id, const Json& body);
[[nodiscard]] ApiResult<Json> post_reroute(StageLibrary& library, JobTable& jobs, std::string_view id);

/// Queues a build job, behind a route job when the relief edits have changed since the route was made. Refuses, with
/// `host`, the markers of the game's host level, a route on which the build would time too short.
[[nodiscard]] ApiResult<Json> post_build(StageLibrary& library, JobTable& jobs, const InstalledGame& game,
                                         const std::optional<marl::stage::HostMarkers>& host, std::string_view id);

/// Copies the text `key` of the body into speciale.json.
[[nodiscard]] ApiResult<Json> set_speciale_text(StageLibrary& library, std::string_view id, const Json& body,
                                                std::string_view key);

}  // namespace brix::app
