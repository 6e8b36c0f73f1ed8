#include "brix-app/library/route_plan.hpp"

#include "brix-app/library/set_version.hpp"
#include "marl-base/file.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"

namespace brix::app {
namespace {

constexpr uint64_t max_fingerprint_bytes = 64;
/// As `brix route` reads it: a larger one draws no route.
constexpr uint64_t max_plan_bytes = 1 << 20;

}  // namespace

std::optional<bool> route_follows_plan(const StageFolder& stage) {
    const auto version = route_set_version(stage);
    if (!version) return std::nullopt;
    const auto recorded =
        read_plain_file_capped(stage.route_dir() / to_path(geo::plan_fingerprint_file), max_fingerprint_bytes);
    // A switch that began meanwhile may have put another route's record there.
    if (route_set_version(stage) != version) return std::nullopt;
    if (!recorded && recorded.error().not_found()) return std::nullopt;
    const auto plan = read_plain_file_capped(stage.plan_file(), max_plan_bytes);
    if (!plan) return std::nullopt;
    // A record that stands but cannot be read, which brix route never leaves, tells no plan.
    return recorded && trim(*recorded) == geo::plan_fingerprint(*plan);
}

LibraryFailure other_plan_route_error() {
    return library_conflict("route-autre-plan",
                            "la route a été tirée d'un autre plan : tire la route à nouveau avant de construire");
}

LibraryResult<> refuse_route_of_other_plan(const StageFolder& stage) {
    if (route_follows_plan(stage) == false) return other_plan_route_error();
    return {};
}

std::vector<std::string> stages_of_other_plans(const StageLibrary& library) {
    std::vector<std::string> ids;
    for (const StageFolder& stage : list_stages(library)) {
        if (route_follows_plan(stage) == false) ids.push_back(stage.id);
    }
    return ids;
}

}  // namespace brix::app
