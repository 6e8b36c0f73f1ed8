/*
 * Computes the land by formula alone. place_of and point_of convert linearly between degrees and
 * metres about one origin, and natural_height adds up the hillside, the gorge and spur, and two
 * layers of fine noise. The randomness comes from scatter, which holds no state, so a point has
 * the same height in any order of calls and on any thread.
 */
#include "standin/geodata/landscape.hpp"

#include "marl-base/math.hpp"

namespace standin::valley {
namespace {

constexpr Place origin{44.9, 5.8};
constexpr double metres_per_lat = 111'319.49;
// metres_per_lat times the cosine of the origin's latitude, so it has to change with the origin.
constexpr double metres_per_lon = 78'852.03;

constexpr double floor_height_m = 820;
constexpr double floor_half_width_m = 160;
constexpr double flank_slope = 0.28;
constexpr double flank_reach_m = 3500;  // The flanks level off towards this distance from the river.

constexpr double gorge_depth_m = 9;
constexpr double gorge_half_width_m = 26;
constexpr double river_half_width_m = 4;

constexpr Vec2 spur_centre{300, 540};
constexpr double spur_height_m = 48;
constexpr double spur_radius_m = 120;

constexpr double survey_reach_m = 7000;
constexpr Vec2 survey_gap_centre{250, 805};
constexpr Vec2 survey_gap_half_size{60, 45};

// Measured due north or south rather than at right angles to the river; its slope stays under 0.1,
// so the two differ by less than one percent.
double from_river_m(Vec2 point) { return std::abs(point.y - 24 * std::sin(point.x / 260)); }

/// Equal to `value` near zero, and never beyond ±`limit`.
double level_off(double value, double limit) { return value / std::sqrt(1 + square(value / limit)); }

}  // namespace

Place place_of(Vec2 point) { return {origin.lat + point.y / metres_per_lat, origin.lon + point.x / metres_per_lon}; }

Vec2 point_of(Place place) {
    return {(place.lon - origin.lon) * metres_per_lon, (place.lat - origin.lat) * metres_per_lat};
}

double scatter(int64_t i, int64_t j, uint64_t salt) {
    uint64_t bits = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15 + static_cast<uint64_t>(j) * 0xC2B2AE3D27D4EB4F +
                    salt * 0x165667B19E3779F9;
    bits = (bits ^ (bits >> 31)) * 0xD6E8FEB86659FD93;
    bits = (bits ^ (bits >> 29)) * 0xD6E8FEB86659FD93;
    // The upper 53 bits fit a double exactly, so the largest result is 1 − 2⁻⁵³ and never 1.
    return static_cast<double>(bits >> 11) * 0x1p-53;
}

double noise(Vec2 point, double size_m, uint64_t salt) {
    const Vec2 lattice = point / size_m;
    const auto i = floor_to<int32_t>(lattice.x);
    const auto j = floor_to<int32_t>(lattice.y);
    const double east = smoothstep(lattice.x - i);
    const auto row = [&](int64_t at) { return mix(scatter(i, at, salt), scatter(int64_t{i} + 1, at, salt), east); };
    return 2 * mix(row(j), row(int64_t{j} + 1), smoothstep(lattice.y - j)) - 1;
}

double hillside_height(Vec2 point) {
    // Rounds off the valley floor: 0 on the axis, 66 m at 160 m out, and nearly |y| − 160 far up
    // the flanks.
    const double up_flank_m = std::sqrt(square(point.y) + square(floor_half_width_m)) - floor_half_width_m;
    double height = floor_height_m + 0.015 * level_off(point.x, 15'000) +
                    flank_slope * level_off(up_flank_m, flank_reach_m) +
                    9 * smoothstep(up_flank_m / 300) * noise(point, 520, 1);
    if (const double wildness = smoothstep((up_flank_m - 1500) / 2500); wildness > 0) {
        // Ridges run where the first noise crosses zero, which adds up to 650 × 0.6 = 390 m; its
        // extremes take away 260 m.
        height += wildness * (650 * (0.6 - std::abs(noise(point, 3800, 2))) + 140 * noise(point, 1100, 3));
    }
    return height;
}

double obstacle_height(Vec2 point) {
    return spur_height_m * smoothstep(1 - length(point - spur_centre) / spur_radius_m) -
           gorge_depth_m * smoothstep(1 - from_river_m(point) / gorge_half_width_m);
}

double natural_height(Vec2 point) {
    return hillside_height(point) + obstacle_height(point) + 1.6 * noise(point, 60, 4) + 0.2 * noise(point, 7, 5);
}

bool in_river(Vec2 point) { return from_river_m(point) < river_half_width_m; }

bool has_lidar(Vec2 point) {
    const Vec2 off_gap = point - survey_gap_centre;
    const bool in_gap = std::abs(off_gap.x) < survey_gap_half_size.x && std::abs(off_gap.y) < survey_gap_half_size.y;
    return !in_gap && length(point) < survey_reach_m && !in_river(point);
}

bool on_land(Vec2 point) {
    const Place place = place_of(point);
    // Longitude −2 is land at latitude 48 but sea at 45.
    return place.lon > -1.5 || place.lat > 47;
}

}  // namespace standin::valley
