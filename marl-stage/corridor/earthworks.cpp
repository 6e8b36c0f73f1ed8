/*
 * Blends the surfaces of nearby roads and the natural ground into one height at a point. A caller
 * makes an `EarthworkBlend`, calls `add` for the road hits and then `height`. `add` only
 * accumulates sums; `height` turns them into a weighted mean of the road heights and mixes that
 * with the natural ground according to `dominance_`.
 */
#include "marl-stage/corridor/earthworks.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double precedence_range_m = 6;

double past_shoulder(const AxisHit& hit) { return hit.past_edge() - shoulder_m; }

/// Falls to 0 at the edge of a road that has precedence over the hit's.
double freedom_from_precedence(const AxisHit& hit, std::span<const AxisHit> approaches) {
    double freedom = 1;
    for (const AxisHit& other : approaches) {
        freedom *= 1 - smoothstep(hit.junction - other.junction) *
                           (1 - smoothstep(past_shoulder(other) / precedence_range_m)) *
                           (1 - smoothstep(other.beyond / precedence_range_m));
    }
    return freedom;
}

double eighth_power(double value) {
    const double fourth = (value * value) * (value * value);
    return fourth * fourth;
}

double eighth_root(double value) { return std::sqrt(std::sqrt(std::sqrt(value))); }

}  // namespace

double road_plane_height(const AxisHit& hit, double half_extent) {
    return hit.z + hit.bank * std::clamp(hit.offset, -half_extent, half_extent);
}

void EarthworkBlend::add(const AxisHit& hit, double height, double visibility, double share) {
    const double influence = visibility * freedom_from_precedence(hit, around_.approaches) *
                             (1 - smoothstep(past_shoulder(hit) / hit.reach));
    // The test on `share` below keeps 0 times infinity, a NaN, out of `dominance_` on a road.
    influence_ += influence * share;
    weighted_height_ += influence * share * height;
    // A soft maximum of the influences. It is infinite on a road, which leaves nothing of the natural ground.
    if (share > 0) dominance_ += share * (1 / eighth_power(1 - influence) - 1);
}

double EarthworkBlend::height() const {
    const double road_z = influence_ > 0 ? weighted_height_ / influence_ : around_.road_z;
    if (!std::isfinite(around_.natural_z)) return road_z;
    // Undoes the eighth power: one pull of influence 0.5 and share 1 gives a dominance of 255, the
    // eighth root of 256 is 2, and half of the natural ground remains.
    const double natural_part = 1 / eighth_root(1 + dominance_);
    return natural_part * around_.natural_z + (1 - natural_part) * road_z;
}

}  // namespace marl::stage
