#pragma once

#include "brix-app/api/http.hpp"
#include "brix-app/library/library.hpp"

// What the page reads of a stage's route and build. `id` comes from the path, unchecked.

namespace brix::app {

/// The route's summary, and the tops of its trees. Each is made once a route, and then served from a file.
[[nodiscard]] ApiResult<Response> get_preview(const StageLibrary& library, std::string_view id);
[[nodiscard]] ApiResult<Response> get_trees(const StageLibrary& library, std::string_view id);

/// The objects and markers that the last build placed; none before the first build.
[[nodiscard]] ApiResult<Json> get_objects(const StageLibrary& library, std::string_view id);

}  // namespace brix::app
