/*
 * Turns the feet around a point into one height by blending the road surfaces at the local minima
 * of the distance. Weights and shares are settled among the minima of one run, visibility among
 * the basins of all runs, so the whole list must exist before the blend takes its first basin.
 * Smooth ramps take the place of yes-or-no choices, to keep the height from jumping as minima
 * appear, merge or swap order.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/earthworks.hpp"

namespace marl::stage {
namespace {

constexpr double averaging_band_m = 0.2;
// Above zero, so that the total `basin_share` divides by cannot vanish.
constexpr double least_weight = 0.001;

using Run = std::span<const AxisFoot>;

struct Minimum {
    size_t index = 0;   ///< In its run.
    double weight = 1;  ///< How clearly it stands apart from the nearer minima.
};
using Minima = SmallVector<Minimum, 32>;

struct Basin {
    AxisHit hit;
    double height = 0;
    double weight = 0;
    double share = 0;
};
using Basins = SmallVector<Basin, 32>;

double peak_between(Run run, size_t one, size_t other) {
    const auto [first, last] = std::minmax(one, other);
    return std::ranges::max(run.subspan(first, last - first + 1), {}, &AxisFoot::distance).distance;
}

double basin_weight(Run run, const Minima& minima, size_t index) {
    double barrier = infinity;
    for (const Minimum& other : minima) {
        if (other.index == index) continue;
        // A minimum as near or nearer counts in full, one `basin_ridge_m` farther not at all.
        // Halfway the rivalry is 0.5, which doubles the barrier. Without rivals the barrier stays
        // infinite and the weight is 1.
        const double rivalry = smoothstep((run[index].distance - run[other.index].distance) / basin_ridge_m + 1);
        if (rivalry <= 0) continue;
        barrier = std::min(barrier, (peak_between(run, index, other.index) - run[index].distance) / rivalry);
    }
    return least_weight + (1 - least_weight) * smoothstep(barrier / basin_ridge_m);
}

/// Every minimum of the distance, however shallow: merging them would make the height jump.
Minima weighted_minima(Run run) {
    Minima minima;
    for (size_t i = 0; i < run.size(); ++i) {
        // Strict on one side only, so a flat stretch counts once, at its first foot: 5, 3, 3, 4
        // gives just the first 3.
        if ((i == 0 || run[i - 1].distance > run[i].distance) &&
            (i + 1 == run.size() || run[i + 1].distance >= run[i].distance)) {
            minima.push_back({i});
        }
    }
    for (Minimum& minimum : minima) minimum.weight = basin_weight(run, minima, minimum.index);
    return minima;
}

/// Minima that no ridge parts share one vote.
double basin_share(Run run, const Minima& minima, const Minimum& minimum) {
    double total = 0;
    for (const Minimum& other : minima) {
        const double ridge = peak_between(run, minimum.index, other.index) -
                             std::max(run[minimum.index].distance, run[other.index].distance);
        // The minimum itself comes by with a ridge of 0 and adds its full weight, so no share
        // exceeds 1. Two of equal weight with no ridge between them get 0.5 each.
        total += other.weight * (1 - smoothstep(ridge / basin_ridge_m));
    }
    return minimum.weight / total;
}

/// 1 when the foot lies well inside its segment, 0 when it is held at an end.
double squareness(const AxisFoot& foot) { return smoothstep(std::min(foot.t, 1 - foot.t) / 0.1); }

/// The road's surface at a minimum, averaged with the segments nearly as close, so that it has no step where the
/// nearest segment changes.
double surface_height(const Axis& axis, Run run, size_t index, const AxisHit& hit) {
    const double half_extent = hit.width / 2 + shoulder_m;
    // The 0.05 keeps the total above zero when the foot is held at an end.
    double total = squareness(hit) + 0.05;
    double sum = total * road_plane_height(hit, half_extent);
    for (const bool forwards : {false, true}) {
        double peak = hit.distance;
        // Stepping back from index 0 wraps to a huge value, which ends the loop.
        for (size_t i = forwards ? index + 1 : index - 1; i < run.size(); forwards ? ++i : --i) {
            // The highest distance passed so far counts, so a close foot behind a rise gains
            // nothing. A peak 0.1 m above the minimum gives closeness 0.5 and a weight of at most
            // 0.25.
            peak = std::max(peak, run[i].distance);
            if (peak >= hit.distance + averaging_band_m) break;
            const double closeness = std::max(0.0, 1 - (peak - hit.distance) / averaging_band_m);
            const double weight = closeness * closeness * squareness(run[i]);
            if (weight <= 0) continue;
            total += weight;
            sum += weight * road_plane_height(axis.hit_at(run[i]), half_extent);
        }
    }
    return sum / total;
}

Basins find_basins(const Surroundings& around) {
    Basins basins;
    for (const IndexRange& range : around.candidates.runs) {
        const Run run = around.candidates.feet_of(range);
        const Minima minima = weighted_minima(run);
        for (const Minimum& minimum : minima) {
            // Tested after the weighing, so minima outside the radius can still lower the weights
            // and shares of those inside.
            if (run[minimum.index].distance > around.radius) continue;
            const AxisHit hit = around.axis.hit_at(run[minimum.index]);
            basins.push_back({.hit = hit,
                              .height = surface_height(around.axis, run, minimum.index, hit),
                              .weight = minimum.weight,
                              .share = basin_share(run, minima, minimum)});
        }
    }
    return basins;
}

/// A nearer basin hides this one, unless its road gives way to it.
double visibility_of(const AxisHit& hit, const Basins& basins) {
    double visibility = 1;
    for (const Basin& other : basins) {
        if (other.hit.distance >= hit.distance) continue;
        // The factor starts from 1 at equal distance, so two basins can swap order without a step.
        // At half of `masking_distance_m`, with weight 1 and equal junctions, it is 0.5.
        visibility *= 1 - other.weight * smoothstep((hit.distance - other.hit.distance) / masking_distance_m) *
                              (1 - smoothstep(other.hit.junction - hit.junction));
    }
    return visibility;
}

}  // namespace

double height_from_basins(const Surroundings& around) {
    const Basins basins = find_basins(around);
    EarthworkBlend blend(around);
    for (const Basin& basin : basins) blend.add(basin.hit, basin.height, visibility_of(basin.hit, basins), basin.share);
    return blend.height();
}

}  // namespace marl::stage
