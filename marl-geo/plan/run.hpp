// From a plan file to a route folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/path.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/route/designed_route.hpp"

namespace marl::geo {

/// In a route folder: the `relief_fingerprint` of the edits that the road was laid on. Absent when it had no list.
inline constexpr std::string_view relief_fingerprint_file = "relief-retouche.txt";

struct PlanRun {
    Path plan;
    std::optional<Path> retouches;  ///< Read only for a plan on a generated world.
    std::optional<std::string> name;
    Path out;
};

/// Designs the plan's road, writes its route folder, and only then writes or removes the fingerprint: an older route
/// can never pass for one that follows the new edits.
[[nodiscard]] GeoResult<DesignedRoute> run_plan(const GeoContext& context, const PlanRun& run);

}  // namespace marl::geo
