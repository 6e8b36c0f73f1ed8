#pragma once

#include <span>

#include "marl-stage/level/anchors.hpp"
#include "marl-stage/race/crowd/plan.hpp"
#include "marl-stage/race/footprint.hpp"

namespace marl::stage {

/// Spreads the wardrobe's formations along the road, clear of the `furniture`, then posts the marshals. The stage's
/// id seeds every draw. A wardrobe that could not be read gives an empty plan that says why: a stage can do without.
[[nodiscard]] CrowdPlan plan_crowds(Result<Wardrobe> wardrobe, const SiteContext& site, const Anchors& anchors,
                                    std::span<const FootprintBox> furniture, std::string_view stage_id);

}  // namespace marl::stage
