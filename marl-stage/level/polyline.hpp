#pragma once

#include <span>
#include <vector>

#include "marl-base/vec.hpp"

namespace marl::stage {

/// Where a point lies relative to a polyline, in the unit of the two.
struct SplineProjection {
    double distance = 0;  ///< along the line, in plan, to the foot of the point
    double lateral = 0;   ///< in the game's frame, positive to the right of the direction of travel
    double rise = 0;      ///< above the line
    double heading = 0;   ///< of the nearest segment, in degrees
};

/// Projects in plan on the nearest segment, the first of equally near ones. All zero for fewer than two points.
[[nodiscard]] SplineProjection project_on_polyline(std::span<const Vec3> line, Vec3 point);

/// For each point, the length of the line up to it, in plan.
[[nodiscard]] std::vector<double> plan_distances(std::span<const Vec3> line);

}  // namespace marl::stage
