#pragma once

#include <memory>
#include <span>

#include "brix-app/api/http.hpp"
#include "brix-app/host/jobs.hpp"
#include "brix-app/maj/state.hpp"

namespace brix::app {

/// Every request under "maj"; `action` holds the segments after it. `update_state` is null in a build without updates.
[[nodiscard]] ApiResult<Json> update_route(const std::shared_ptr<SharedUpdateState>& update_state,
                                           const std::shared_ptr<JobTable>& jobs, const Request& request,
                                           std::span<const std::string_view> action);

}  // namespace brix::app
