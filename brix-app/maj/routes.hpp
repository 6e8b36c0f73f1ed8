#pragma once

#include "brix-app/host/app_state.hpp"

namespace brix::app {

/// Every request under "maj"; `action` holds the segments after it.
[[nodiscard]] ApiResult<Json> update_route(const AppState& app, const Request& request,
                                           std::span<const std::string_view> action);

}  // namespace brix::app
