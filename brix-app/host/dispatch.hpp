#pragma once

#include "brix-app/host/app_state.hpp"

namespace brix::app {

inline constexpr std::string_view api_prefix = "/api/";

/// Answers a request under `api_prefix` that has passed the server's checks.
[[nodiscard]] Response dispatch_api(const AppState& app, const Request& request);

}  // namespace brix::app
