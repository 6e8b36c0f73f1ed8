#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "marl-geo/plan/track.hpp"

namespace marl::geo {

/// The router knows only the points of `run`. This rewrites its `message` with the numbers that those points have in
/// a plan whose last point is `last_point`; a message that names no point is given back unchanged.
[[nodiscard]] std::string renumber_routing_error(std::string_view message, const TronconRun& run, size_t last_point);
/// The same of the router's `error`, its words and its refusal: the points that the refusal names are numbered as in
/// the plan, and "from A to B" becomes "from the run's first point to its last".
[[nodiscard]] GeoError renumber_routing_error(GeoError error, const TronconRun& run, size_t last_point);

}  // namespace marl::geo
