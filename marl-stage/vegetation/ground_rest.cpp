/*
 * Works out how a disc lies on uneven ground. The ground is sampled around the rim, a
 * least-squares plane through those samples and the centre gives the slope, and the disc is then
 * lowered to close part of the gap left under its rim. Heights are relative to the centre, so only
 * the slope of the plane is used, not its height.
 */
#include "marl-stage/vegetation/ground_rest.hpp"

#include <array>
#include <cmath>

#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/corridor/layer_mesh.hpp"

namespace marl::stage {
namespace {

constexpr size_t rim_points = 8;
// The centre counts as one, so at least four of the eight rim points need ground.
constexpr size_t min_samples = 5;
constexpr double max_gradient = 1.4281480067421144;  // 55 degrees
constexpr double max_sink_per_radius = 0.15;

using Samples = SmallVector<Vec3, rim_points + 1>;

const std::array<Vec2, rim_points> rim_directions = [] {
    std::array<Vec2, rim_points> directions;
    for (size_t k = 0; k < rim_points; ++k) directions[k] = direction_at(static_cast<double>(k) * 2 * pi / rim_points);
    return directions;
}();

/// The slope along x and y of the least-squares plane, by Cramer's rule on the normal equations.
std::optional<Vec2> fitted_gradient(const Samples& samples) {
    Vec3 by_x, by_y, by_one, by_z;
    for (const Vec3 sample : samples) {
        const Vec3 terms{sample.x, sample.y, 1};
        by_x += terms * sample.x;
        by_y += terms * sample.y;
        by_one += terms;
        by_z += terms * sample.z;
    }
    const double determinant = dot(by_x, cross(by_y, by_one));
    // Samples on one line, or a radius near zero, do not settle a slope; the disc then stays
    // level.
    if (std::abs(determinant) < 1e-9) return std::nullopt;
    return Vec2{dot(by_z, cross(by_y, by_one)), dot(by_x, cross(by_z, by_one))} / determinant;
}

}  // namespace

GroundRest rest_on_ground(const GroundFunction& ground, Vec3 centre, double radius_m) {
    Samples samples;  // relative to the centre
    samples.push_back({});
    for (const Vec2 direction : rim_directions) {
        const Vec2 offset = direction * radius_m;
        if (const auto z = ground(centre.x + offset.x, centre.y + offset.y)) {
            samples.push_back({offset.x, offset.y, *z - centre.z});
        }
    }
    auto gradient = samples.size() >= min_samples ? fitted_gradient(samples) : std::nullopt;
    if (!gradient) return {.z = centre.z};
    if (length(*gradient) > max_gradient) gradient = *gradient * (max_gradient / length(*gradient));

    double gap = 0;
    for (const Vec3 sample : samples) gap = max_of(gap, dot(*gradient, sample.xy()) - sample.z);
    // With a radius of 2 m and a gap of 0.5 m, the disc sinks 0.3 m and reports the other 0.2 m.
    const double sink = min_of(gap, max_sink_per_radius * radius_m);
    return {centre.z - sink, normal_of_gradient(*gradient), gap - sink};
}

}  // namespace marl::stage
