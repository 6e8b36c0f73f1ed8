#pragma once

#include "brix-app/api/http.hpp"
#include "marl-geo/plan/document.hpp"

// Texts, points and plans, as a request body or a stored speciale.json gives them.

namespace brix::app {

/// A name, an event or a place: `meta_text`, or the refusal "nom".
[[nodiscard]] ApiResult<std::string> read_text_field(const Json& value);

/// [latitude, longitude], both in range.
[[nodiscard]] std::optional<geo::LatLon> parse_latlon(const Json& value);
[[nodiscard]] Json latlon_json(geo::LatLon point);

/// At most 500 points; none for null.
[[nodiscard]] ApiResult<std::vector<geo::LatLon>> parse_via_points(const Json& via);

/// The members "a", "via" and "b" in a row, as a plan that follows the roads.
[[nodiscard]] ApiResult<geo::PlanDocument> plan_from_points(const Json& document);

[[nodiscard]] ApiResult<geo::PlanDocument> read_plan_member(const Json& document);

/// The plan of a stored stage, in either form. What is wrong with it is a conflict, not the request's fault.
[[nodiscard]] ApiResult<geo::PlanDocument> check_plan(const Json& meta);

}  // namespace brix::app
