// The user's edits of the vertical profile, as smooth bumps added to the road.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "marl-geo/plan/document.hpp"

namespace marl::geo {

/// The half-length of the edit's bump: its `portee`, widened until the bump's own grade is at most 12 % and its
/// curvature at most 0.01 per metre.
[[nodiscard]] double profile_reach(const ProfilPoint& point);

/// The height to add at each of `count` stations `step_m` apart. Overlapping bumps are scaled so that each point gets
/// its own `dz`, when that can be done sanely. Points beyond the road are ignored, and of two points less than 5 m
/// apart the later one holds.
[[nodiscard]] std::vector<double> profile_offsets(size_t count, double step_m, std::span<const ProfilPoint> points);

}  // namespace marl::geo
