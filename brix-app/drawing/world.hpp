#pragma once

#include "brix-app/api/http.hpp"

namespace brix::app {

/// The heights and the forest of the generated world "monde", on "n" by "n" nodes over the box "boite", row by row
/// from the north-west corner.
[[nodiscard]] ApiResult<Json> post_world(const Json& body);

}  // namespace brix::app
