// From a plan to a designed road with its rasters.
#pragma once

#include <optional>
#include <string>

#include "marl-geo/data/context.hpp"
#include "marl-geo/plan/document.hpp"
#include "marl-geo/route/designed_route.hpp"
#include "marl-retouche/edit_list.hpp"

namespace marl::geo {

/// Designs the road of `plan`; a plan that only follows real roads, with nothing overridden, is an ordinary route.
/// `name` takes precedence over the plan's. On a generated world the road is laid on the ground as the relief edits
/// of `edits` (null for none) shape it, but the terrain returned does not hold them: the stage build adds them.
[[nodiscard]] GeoResult<DesignedRoute> design_plan(const GeoContext& context, const PlanDocument& plan,
                                                   const std::optional<std::string>& name,
                                                   const retouche::RetouchesDocument* edits);

}  // namespace marl::geo
