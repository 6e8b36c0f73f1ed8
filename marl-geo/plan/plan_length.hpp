// How long a plan's road must at least be, known from its points alone.
#pragma once

#include "marl-geo/data/error.hpp"
#include "marl-geo/plan/document.hpp"

namespace marl::geo {

/// Refuses, before anything is fetched or sampled, a plan whose road could never fit in a route folder: one whose
/// points lie so far apart that even the shortest road near them all, in order, is longer than it holds.
[[nodiscard]] GeoResult<> check_plan_length(const PlanDocument& plan);

/// Refuses, in the same terms, a road of `length_m` whose `stations` are more than a route folder holds.
[[nodiscard]] GeoResult<> check_road_length(size_t stations, double length_m);

/// The error for a road of `length_m`, more than a route folder holds.
[[nodiscard]] std::unexpected<GeoError> road_too_long(double length_m);

}  // namespace marl::geo
