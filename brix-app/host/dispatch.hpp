#pragma once

#include <string>
#include <vector>

#include "brix-app/host/app_state.hpp"

namespace brix::app {

inline constexpr std::string_view api_prefix = "/api/";

/// Answers a request under `api_prefix` that has passed the server's checks.
[[nodiscard]] Response dispatch_api(const AppState& app, const Request& request);

/// The routes that `dispatch_api` answers, in its order, as "GET speciales/*/apercu": the method ("GET", "POST", or "*"
/// for any), then the path's pattern, where "*" is one segment and a final "**" any number of them.
[[nodiscard]] std::vector<std::string> api_routes();

}  // namespace brix::app
