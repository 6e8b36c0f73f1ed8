#pragma once

#include <string>
#include <string_view>

#include "brix-app/api/http.hpp"
#include "brix-app/library/library.hpp"
#include "marl-geo/route/folder_reader.hpp"

namespace brix::app {

/// An answer that depends on the route folder alone, and so holds for as long as the route set stays as it is.
struct CachedAnswer {
    Path file;
    /// Of route.json as it was read for the answer, once, and the other files of its folder.
    Result<Json, std::string> (*make)(const geo::RouteJson& route);
    std::string_view error_code;
    std::string_view error_context;
};

/// The answer's file when it was made from the stage's route set as it stands; otherwise a new answer, which is kept
/// in that file. A route set that is not whole is no route.
///
/// The file is a line `{"cle":"…"}` that holds the route set's version (`route_set_version`), then the answer's bytes.
[[nodiscard]] ApiResult<Response> serve_cached(const StageLibrary& library, const StageFolder& stage,
                                               const CachedAnswer& answer);

}  // namespace brix::app
