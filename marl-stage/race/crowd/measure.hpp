#pragma once

#include <span>

#include "marl-stage/race/crowd/plan.hpp"

namespace marl::stage {

/// Where the spectators ended up, against the main road. `range_m` is the length of road that they were spread over.
[[nodiscard]] CrowdStats measure_crowd(const Axis& axis, std::span<const CrowdGroup> groups, double range_m);

[[nodiscard]] CrowdSummary crowd_summary(const CrowdPlan& plan, size_t cells);

}  // namespace marl::stage
