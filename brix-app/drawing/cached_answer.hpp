#pragma once

#include <string>
#include <string_view>

#include "brix-app/api/http.hpp"
#include "brix-app/library/library.hpp"

namespace brix::app {

/// An answer that depends on the route folder alone, and so holds until route.json is written again.
struct CachedAnswer {
    Path file;
    Result<Json, std::string> (*make)(const Path& route_dir);
    std::string_view error_code;
    std::string_view error_context;
};

/// The answer's file when it is not older than the stage's route; otherwise a new answer, which is kept in that file.
[[nodiscard]] ApiResult<Response> serve_cached(const StageLibrary& library, const StageFolder& stage,
                                               const CachedAnswer& answer);

}  // namespace brix::app
