#pragma once

#include "brix-app/api/http.hpp"

namespace brix::app {

/// The road that the body's "plan" would give, thinned for the map. A body without a plan gives the bare path from "a"
/// through "via" to "b".
[[nodiscard]] ApiResult<Json> post_trace(const Json& body);

}  // namespace brix::app
