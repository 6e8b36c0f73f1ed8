/*
 * Measures along a polyline in plan: one function finds where a point lies beside the line, the
 * other sums the lengths up to each point. Height enters only into the rise.
 */
#include "marl-stage/level/polyline.hpp"

#include "marl-base/math.hpp"

namespace marl::stage {

SplineProjection project_on_polyline(std::span<const Vec3> line, Vec3 point) {
    constexpr double min_segment_length = 1e-9;
    SplineProjection best;
    double best_gap = infinity;
    double travelled = 0;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const Vec3 step = line[i + 1] - line[i];
        const Vec2 offset = point.xy() - line[i].xy();
        // The floor keeps a segment of no plan length from dividing by zero; its t is then 0.
        const double step_length = max_of(length(step.xy()), min_segment_length);
        const double t = clamp(dot(offset, step.xy()) / square(step_length), 0, 1);
        const double gap = length(point.xy() - (line[i].xy() + t * step.xy()));
        if (gap < best_gap) {
            best_gap = gap;
            // From (0, 0, 0) to (100, 0, 0), the point (30, 5, 2) has t = 0.3, hence distance 30,
            // lateral 500 / 100 = 5 and rise 2.
            best = {
                .distance = travelled + step_length * t,
                .lateral = cross(step.xy(), offset) / step_length,
                .rise = point.z - (line[i].z + t * step.z),
                .heading = to_degrees(std::atan2(step.y, step.x)),
            };
        }
        travelled += step_length;
    }
    return best;
}

std::vector<double> plan_distances(std::span<const Vec3> line) {
    std::vector<double> distances(line.size());
    for (size_t i = 1; i < line.size(); ++i) distances[i] = distances[i - 1] + hypot((line[i] - line[i - 1]).xy());
    return distances;
}

}  // namespace marl::stage
