#pragma once

#include "brix-app/api/http.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/plan/document.hpp"

namespace brix::app {

/// The vertical profile that `plan` would give its road, in 2001 samples at most, and its figures over every station.
[[nodiscard]] geo::GeoResult<Json> drawing_preview(const geo::GeoContext& context, const geo::PlanDocument& plan);

/// The `drawing_preview` of the body's "plan".
[[nodiscard]] ApiResult<Json> post_profile(const Json& body);

}  // namespace brix::app
