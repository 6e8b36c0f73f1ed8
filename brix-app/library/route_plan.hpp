#pragma once

#include <optional>

#include "brix-app/library/library.hpp"

// A stage's route is of the plan that `brix route` drew it from, which it records beside route.json. A plan change
// writes the stage's plan.json before its route job runs, and a job killed or stopped then leaves the stage with the
// new plan and the road of the earlier one.

namespace brix::app {

/// Whether the stage's route was drawn from the stage's plan.json as it stands: the fingerprint recorded in the route
/// folder against that of plan.json's bytes. None where it cannot be told: no whole route set, a route drawn by a
/// version that recorded no plan, which is taken as it was taken before. A record that stands but cannot be read is of
/// no plan, and a record beside no plan.json is of a plan that the stage no longer has: false. A plan.json that stands
/// beside a record but cannot be read tells nothing of the road, which may be of any plan: refused as
/// `read_stage_document_bytes` refuses it, naming it.
[[nodiscard]] LibraryResult<std::optional<bool>> route_follows_plan(const StageFolder& stage);

/// The refusal of a build over a route of another plan, 409 "route-autre-plan", naming what to run again.
[[nodiscard]] LibraryFailure other_plan_route_error();
/// That refusal where `route_follows_plan` is false, and its own refusal where it has one.
[[nodiscard]] LibraryResult<> refuse_route_of_other_plan(const StageFolder& stage);

/// A stage that the build refuses for its plan, and what the refusal says.
struct OffPlanStage {
    std::string id;
    std::string message;
};

/// The library's stages whose route is of another plan, or whose plan cannot be read, in the library's order.
[[nodiscard]] std::vector<OffPlanStage> stages_off_their_plan(const StageLibrary& library);

}  // namespace brix::app
