// From a plan file to a route folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "marl-base/path.hpp"
#include "marl-geo/data/context.hpp"
#include "marl-geo/route/designed_route.hpp"
#include "marl-geo/route/folder.hpp"

namespace marl::geo {

/// The most of a plan file that is read: a larger one draws no route.
inline constexpr uint64_t max_plan_file_bytes = 1 << 20;

struct PlanRun {
    Path plan;
    std::optional<Path> retouches;  ///< Read only for a plan on a generated world.
    std::optional<std::string> name;
    Path out;
    /// The folder that `out` names, held open, to write into instead of looking `out` up again.
    const Folder* held_out = nullptr;
};

/// Designs the plan's road and writes its route folder, the fingerprint of the plan file's bytes
/// (`plan_fingerprint_file`) and that of its relief edits (`relief_fingerprint_file`) in the same switch, the latter
/// taken away in it when the road was laid on none: a route and the fingerprint of another never stand together.
[[nodiscard]] GeoResult<DesignedRoute> run_plan(const GeoContext& context, const PlanRun& run);

}  // namespace marl::geo
