/*
 * Answers how high the previewed ground is at a point. A query starts on the innermost terrain and
 * falls outwards to the next one near a border or over a hole; the result is then bent towards the
 * roads found near the point. On a road or its shoulder the terrain is left out, and the height
 * comes from the road alone. Nothing is kept between calls except the hit list, which the caller
 * owns and each query fills.
 */
#include "brix-app/rendu/ground.hpp"

#include <algorithm>

namespace brix::app {
namespace {

constexpr double terrain_fade_m = 40;
constexpr double far_terrain_fade_m = 300;
constexpr double shoulder_drop_m = 0.22;

// A bank is narrow on a steep hillside, and wide enough for the height that it makes up.
constexpr double slope_probe_m = 4;
constexpr double gentle_slope = 0.5;
constexpr double steep_slope = 1;
constexpr double gentle_bank_width_m = 8;
constexpr double steep_bank_width_m = 2;
constexpr double bank_width_per_rise = 1.5;
constexpr double max_bank_width_m = 10;

std::optional<double> sample_height_grid(const FloatGrid& grid, Vec2 point) {
    const double height = grid.sample(point.x, point.y);
    // A sample that is not finite counts as no height, which is what sends the callers on to the
    // next terrain.
    return std::isfinite(height) ? std::optional(height) : std::nullopt;
}

/// The grid's height, which gives way to `outer()` over the last `fade_m` before its border and where it has none.
template <class OuterHeight>
std::optional<double> faded_height(const FloatGrid& grid, Vec2 point, double fade_m, OuterHeight outer) {
    const auto own = sample_height_grid(grid, point);
    if (!own) return outer();
    const Rect box = box_of(grid);
    const double to_border =
        std::min({point.x - box.min.x, box.max.x - point.x, point.y - box.min.y, box.max.y - point.y});
    // `outer()` may itself sample two more grids, so it is only called inside the fade or over a
    // hole.
    if (to_border >= fade_m) return own;
    const std::optional<double> beyond = outer();
    // The weight of the own height is 0 on the border, so the two terrains meet without a step.
    // With a fade of 40 m, a point 10 m inside gives smoothstep(0.25), about 0.16 of its own
    // height.
    return beyond ? mix(*beyond, *own, smoothstep(to_border / fade_m)) : own;
}

double height_at_nearest_border(const FloatGrid& grid, Vec2 point) {
    // Clamping to the first and last sample repeats the border's height outwards. A hole in the
    // border itself ends up as 0.
    const double column = clamp((point.x - grid.x0) / grid.step, 0, static_cast<double>(grid.nx - 1));
    const double row = clamp((point.y - grid.y0) / grid.step, 0, static_cast<double>(grid.ny - 1));
    const double height = bilinear(grid.cells, grid.nx, grid.ny, column, row);
    return std::isfinite(height) ? height : 0;
}

/// Of the road itself under the point, or of its edge on the point's side.
double road_height(const RoadHit& hit) {
    // Past the edge the offset is clamped, so the bank stops rising there: with a half width of 3
    // m and a bank of 0.05, offsets of 3 m and 5 m both add 0.15 m.
    return hit.height + clamp(hit.offset, -hit.half_width, hit.half_width) * hit.bank;
}

// The wider of two needs wins, up to 10 m. A slope of 0.75 gives a steepness of 0.5 and asks for 5
// m, a height difference of 4 m asks for 6 m, so the bank is 6 m wide. It is at least 2 m, so the
// caller can divide by it.
double bank_width(const PreviewGround& ground, const RoadHit& hit, double shoulder_height) {
    const double shoulder_end = hit.half_width + shoulder_width_m;
    const double at_shoulder = terrain_height(ground, hit.outwards(shoulder_end));
    const double farther = terrain_height(ground, hit.outwards(shoulder_end + slope_probe_m));
    const double slope = std::abs(farther - at_shoulder) / slope_probe_m;
    const double steepness = clamp((slope - gentle_slope) / (steep_slope - gentle_slope), 0, 1);
    const double for_slope = mix(gentle_bank_width_m, steep_bank_width_m, steepness);
    const double for_rise = std::abs(at_shoulder - shoulder_height) * bank_width_per_rise;
    return std::min(std::max(for_slope, for_rise), max_bank_width_m);
}

/// Each shoulder pulls the terrain towards itself. Pulls that add up to more than one are averaged.
double height_beside_roads(const PreviewGround& ground, double terrain, const RoadHits& hits) {
    double shift = 0;
    double total_pull = 0;
    for (const RoadHit& hit : hits) {
        const double past_shoulder = hit.edge_distance() - shoulder_width_m;
        // No bank reaches this far, so the hit is dropped before `bank_width` probes the terrain
        // twice.
        if (past_shoulder >= max_bank_width_m) continue;
        const double shoulder_height = road_height(hit) - shoulder_drop_m;
        const double pull = 1 - smoothstep(past_shoulder / bank_width(ground, hit, shoulder_height));
        shift += (shoulder_height - terrain) * pull;
        total_pull += pull;
    }
    // The divisor stays at 1 for weak pulls: half a pull towards +1 m raises the ground by 0.5 m,
    // while two full pulls towards +1 m and +3 m raise it by 2 m.
    return terrain + shift / std::max(total_pull, 1.0);
}

}  // namespace

Rect box_of(const FloatGrid& grid) {
    const Vec2 first{grid.x0, grid.y0};
    // There is one step fewer than there are samples: 11 samples 2 m apart span 20 m.
    return {first, first + Vec2{static_cast<double>(grid.nx - 1), static_cast<double>(grid.ny - 1)} * grid.step};
}

HeightRange height_range(const PreviewGround& ground) {
    HeightRange range;
    const auto include = [&](const FloatGrid& grid) {
        for (const float height : grid.cells) range.include(height);
    };
    include(ground.terrain);
    if (ground.far_terrain) include(*ground.far_terrain);
    if (ground.horizon_terrain) include(*ground.horizon_terrain);
    return range;
}

double terrain_height(const PreviewGround& ground, Vec2 point) {
    const auto horizon = [&] {
        return ground.horizon_terrain ? sample_height_grid(*ground.horizon_terrain, point) : std::nullopt;
    };
    const auto outer = [&] {
        return ground.far_terrain ? faded_height(*ground.far_terrain, point, far_terrain_fade_m, horizon) : horizon();
    };
    const auto height = faded_height(ground.terrain, point, terrain_fade_m, outer);
    return height ? *height : height_at_nearest_border(ground.outermost(), point);
}

double preview_ground_height(const PreviewGround& ground, Vec2 point, RoadHits& hits) {
    ground.network.road_hits(point, hits);
    const RoadHit* nearest = nearest_edge(hits);
    if (!nearest || nearest->edge_distance() > shoulder_width_m) {
        return height_beside_roads(ground, terrain_height(ground, point), hits);
    }
    // The drop grows evenly from 0 at the edge to its full depth at the shoulder's end, where
    // `height_beside_roads` takes over at the same height. Inside the road the edge distance is
    // negative and counts as 0.
    return road_height(*nearest) - shoulder_drop_m * std::max(nearest->edge_distance(), 0.0) / shoulder_width_m;
}

}  // namespace brix::app
