// The user's edits of the vertical profile, as smooth bumps added to the road.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "marl-geo/plan/document.hpp"

namespace marl::geo {

/// The bump of a profile edit: the largest slope and curvature of its unit shape (height 1 over a half-length of 1),
/// and the most that a bump may give the road, as a grade and as a curvature per metre.
struct BumpRule {
    double unit_slope = 0;
    double unit_curvature = 0;
    double max_grade = 0;
    double max_curvature = 0;
};
inline constexpr BumpRule profile_bump{1.875, 5.773502691896258, 0.12, 0.01};

/// The half-length of the edit's bump: its `portee`, at least `min_portee_m`, widened until the bump's own grade and
/// curvature are within `profile_bump`.
[[nodiscard]] double profile_reach(const ProfilPoint& point);

/// The height to add at each of `count` stations `step_m` apart. Overlapping bumps are scaled so that each point gets
/// its own `dz`, when that can be done sanely. Points beyond the road are ignored, and of two points less than 5 m
/// apart the later one holds.
[[nodiscard]] std::vector<double> profile_offsets(size_t count, double step_m, std::span<const ProfilPoint> points);

}  // namespace marl::geo
