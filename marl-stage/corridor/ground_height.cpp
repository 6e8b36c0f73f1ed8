/*
 * Answers the height of the ground at a point by combining the roads' earthworks with the terrain.
 * `ground_height` collects the road hits around the point, mixes the basin and feet estimates by
 * `feet_factor`, and far enough from the edge hands the result to `meet_terrain`. That brings it
 * onto the coarse surface of `ground_surface_height`, so that the earthworks end where the terrain
 * mesh lies.
 */
#include "marl-stage/corridor/ground_height.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/earthworks.hpp"

namespace marl::stage {
namespace {

constexpr double surface_cell_m = 4;

// Past the road's edge, ground below the terrain's surface is raised onto it first; ground above it comes down after.
constexpr double raise_from_m = 13;
constexpr double lower_from_m = 17;

/// The raster under a tent filter one cell wide, which rounds off the creases of bilinear sampling.
double natural_height(const FloatGrid& terrain, double x, double y) {
    const double half_step = terrain.step / 2;
    double sum = 0;
    for (int row = -1; row <= 1; ++row) {
        for (int column = -1; column <= 1; ++column) {
            // The weights are 4 in the middle, 2 at the sides and 1 at the corners, 16 in all.
            const int weight = (2 - std::abs(row)) * (2 - std::abs(column));
            sum += weight * terrain.sample(x + column * half_step, y + row * half_step);
        }
    }
    // One sample outside the raster spoils the sum, so near the border the plain sample stands in.
    return std::isfinite(sum) ? sum / 16 : terrain.sample(x, y);
}

// At 15 m past the edge, a height of 5 under a terrain of 7 is not yet lowered, and is raised by
// half the gap to 6. From 17 m on the result is the higher of `lowered` and the terrain, and at 25
// m it is the terrain itself.
double meet_terrain(double height, double terrain_z, double past_edge) {
    if (!std::isfinite(terrain_z)) return height;
    const double lowered =
        mix(height, terrain_z, smoothstep((past_edge - lower_from_m) / (earthworks_extent_m - lower_from_m)));
    return lowered +
           smoothstep((past_edge - raise_from_m) / (lower_from_m - raise_from_m)) * std::max(terrain_z - lowered, 0.0);
}

}  // namespace

double ground_surface_height(const FloatGrid& terrain, double x, double y) {
    const double u = (x - terrain.x0) / surface_cell_m;
    const double v = (y - terrain.y0) / surface_cell_m;
    const double column = std::floor(u);
    const double row = std::floor(v);
    const auto corner = [&](int right, int up) {
        return terrain.sample(terrain.x0 + surface_cell_m * (column + right),
                              terrain.y0 + surface_cell_m * (row + up)) -
               terrain_sink_m;
    };
    const double east = u - column;
    const double north = v - row;
    const double low = corner(0, 0);
    const double high = corner(1, 1);
    // The cell's diagonal runs from `low` to `high`. Both formulas give the same value on it, so
    // the surface has no step there.
    if (east >= north) {
        const double right = corner(1, 0);
        return low + east * (right - low) + north * (high - right);
    }
    const double up = corner(0, 1);
    return low + east * (high - up) + north * (up - low);
}

std::optional<double> ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain, double x, double y) {
    // The widest road sets the search radius, so the nearest hit must still pass the test against
    // its own width below.
    const double radius = axis.max_width / 2 + earthworks_extent_m;
    const AxisCandidates candidates = axis.candidates(x, y, radius);
    const AxisHits approaches = axis.nearest_among(candidates, radius);
    // Must come before the search for the minimum, which would otherwise dereference the end of an
    // empty list.
    if (approaches.empty()) return std::nullopt;
    const AxisHit& nearest = *std::ranges::min_element(approaches, {}, &AxisHit::distance);
    if (nearest.distance > nearest.width / 2 + earthworks_extent_m) return std::nullopt;

    const double natural_z = terrain ? natural_height(*terrain, x, y) : std::numeric_limits<double>::quiet_NaN();
    const Surroundings around{axis, candidates, approaches, radius, nearest.z, natural_z};
    // An estimate of weight 0 is not computed at all, so most of the cost depends on this factor.
    const double feet = feet_factor(around);
    const double height =
        (feet < 1 ? (1 - feet) * height_from_basins(around) : 0.0) + (feet > 0 ? feet * height_from_feet(around) : 0.0);

    const double past_edge = nearest.past_edge();
    if (!terrain || past_edge <= raise_from_m) return height;
    return meet_terrain(height, ground_surface_height(*terrain, x, y) + earthworks_lift_m, past_edge);
}

GroundFunction bind_ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    return [&axis, &terrain](double x, double y) { return ground_height(axis, terrain, x, y); };
}

}  // namespace marl::stage
