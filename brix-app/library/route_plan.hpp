#pragma once

#include <optional>

#include "brix-app/library/library.hpp"

// A stage's route is of the plan that `brix route` drew it from, which it records beside route.json. A plan change
// writes the stage's plan.json before its route job runs, and a job killed or stopped then leaves the stage with the
// new plan and the road of the earlier one.

namespace brix::app {

/// Whether the stage's route was drawn from the stage's plan.json as it stands: the fingerprint recorded in the route
/// folder against that of plan.json's bytes. None where it cannot be told: no whole route set, a route drawn by a
/// version that recorded no plan, which is taken as it was taken before, or a plan.json that cannot be read. A record
/// that stands but cannot be read is of no plan: false.
[[nodiscard]] std::optional<bool> route_follows_plan(const StageFolder& stage);

/// The refusal of a build over a route of another plan, 409 "route-autre-plan", naming what to run again.
[[nodiscard]] LibraryFailure other_plan_route_error();
/// That refusal where `route_follows_plan` is false.
[[nodiscard]] LibraryResult<> refuse_route_of_other_plan(const StageFolder& stage);

/// The ids of the library's stages whose route is of another plan, in the library's order.
[[nodiscard]] std::vector<std::string> stages_of_other_plans(const StageLibrary& library);

}  // namespace brix::app
