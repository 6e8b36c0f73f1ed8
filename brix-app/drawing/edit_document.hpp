#pragma once

#include "brix-app/api/http.hpp"
#include "brix-app/library/library.hpp"

// A stage's retouches.json, as the editor reads and saves it. `id` comes from the path, unchecked.

namespace brix::app {

/// The stored bytes, or an empty document of version 0.
[[nodiscard]] ApiResult<Response> get_retouches(const StageLibrary& library, std::string_view id);

/// Stores the request's document under the next version, unless it comes from an older one than is stored.
[[nodiscard]] ApiResult<Json> post_retouches(const StageLibrary& library, std::string_view id, const Request& request);

}  // namespace brix::app
