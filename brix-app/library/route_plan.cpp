#include "brix-app/library/route_plan.hpp"

#include "brix-app/library/documents.hpp"
#include "brix-app/library/set_version.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_fingerprint_bytes = 64;

}  // namespace

LibraryResult<std::optional<bool>> route_follows_plan(const StageFolder& stage) {
    const auto version = route_set_version(stage);
    if (!version) return std::nullopt;
    const auto recorded =
        read_plain_file_capped(stage.route_dir() / to_path(geo::plan_fingerprint_file), max_fingerprint_bytes);
    // A switch that began meanwhile may have put another route's record there.
    if (route_set_version(stage) != version) return std::nullopt;
    if (!recorded && recorded.error().not_found()) return std::nullopt;
    MARL_TRY(const auto plan, read_stage_document_bytes(stage, plan_document));
    // The road records a plan that the stage keeps no file of: it is drawn anew before a build, which writes the
    // stage's plan there again.
    if (!plan) return std::optional<bool>(false);
    // A record that stands but cannot be read, which brix route never leaves, tells no plan.
    return std::optional<bool>(recorded && trim(*recorded) == geo::plan_fingerprint(*plan));
}

LibraryFailure other_plan_route_error() {
    return library_conflict("route-autre-plan",
                            "la route a été tirée d'un autre plan : tire la route à nouveau avant de construire");
}

LibraryResult<> refuse_route_of_other_plan(const StageFolder& stage) {
    MARL_TRY(const auto follows, route_follows_plan(stage));
    if (follows == false) return other_plan_route_error();
    return {};
}

std::vector<OffPlanStage> stages_off_their_plan(const StageLibrary& library) {
    std::vector<OffPlanStage> stages;
    for (const StageFolder& stage : list_stages(library)) {
        const auto follows = route_follows_plan(stage);
        if (!follows) {
            stages.push_back({stage.id, follows.error().message});
        } else if (*follows == false) {
            stages.push_back({stage.id, "la route a été tirée d'un autre plan, à tirer à nouveau"});
        }
    }
    return stages;
}

}  // namespace brix::app
