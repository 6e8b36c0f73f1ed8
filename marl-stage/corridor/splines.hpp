#pragma once

#include <span>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

/// The tangents that the engine gives to points in its automatic mode.
[[nodiscard]] std::vector<Vec3> auto_tangents(std::span<const Vec3> points, bool looped);

/// Length of a cubic Hermite segment from its start to the parameter `t`, measured as the engine does.
[[nodiscard]] double segment_length(Vec3 start, Vec3 start_tangent, Vec3 end, Vec3 end_tangent, double t);

struct SplineCurves {
    Json value;
    double length = 0;
};

/// The `SplineCurves` property of a spline through `points`. Whatever else `current` holds is kept.
[[nodiscard]] SplineCurves build_spline_curves(const Json& current, std::span<const Vec3> points, bool looped);

}  // namespace marl::stage
