/*
 * Judges from the main road's tangents where a car that fails to follow a bend would go. bend_at
 * turns the change of heading around a station into a signed turn and a radius, and the rest
 * builds on it. fast_bend_runoff condemns a whole side of the road near a fast bend, and
 * fast_bend_mask stores its answers so that fast_bend_at is a lookup; mask and axis must belong
 * together. runoff_line is finer: it tests a single point against the straight path out of each
 * earlier bend.
 */
#include "marl-stage/race/crowd/bends.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double bend_half_span_m = 15;
// Keeps the division in bend_at finite: 30 m of straight road gets a radius of 30,000 km, far
// beyond `widest_bend_m`.
constexpr double least_turn = 1e-6;
constexpr double scan_step_m = 5;
constexpr double mask_step_m = 2.5;

/// A wider bend is as good as straight.
constexpr double widest_bend_m = 300;

constexpr double runoff_before_m = 80;
constexpr double runoff_after_m = 10;
/// Cars brake for a bend tighter than this, from `braking_reach_m` away.
constexpr double slow_radius_m = 40;
constexpr double braking_reach_m = 30;

// The line of a car that goes straight on: a cone along the tangent, the longer the faster the bend.
constexpr double line_lookback_m = 100;
constexpr double line_start_m = 10;
constexpr double line_end_m = 100;
constexpr double line_length_per_radius = 0.65;
constexpr double line_spread = 0.08;
constexpr double line_margin_m = 2;

RoadBend bend_within_road(const Axis& axis, double station) {
    return bend_at(axis, clamp(station, 0, axis.main_length));
}

// Only tight bends with the same outer side count, so a hairpin that turns the other way does not
// make this one slow.
bool is_slow_around(const Axis& axis, double station, RoadSide outer_side) {
    for (double offset = -braking_reach_m; offset <= braking_reach_m; offset += scan_step_m) {
        const RoadBend bend = bend_within_road(axis, station + offset);
        if (bend.outer_side() == outer_side && bend.radius < slow_radius_m) return true;
    }
    return false;
}

bool is_still_on_road(const Axis& axis, Vec2 point, double width) {
    const auto hit = axis.closest(point.x, point.y, width + 2);
    return hit && hit->distance <= hit->width / 2 + 1;
}

}  // namespace

// Radius is arc length over angle: a quarter turn within the 30 m window gives 30 / 1.571, or
// about 19 m. Near the ends of the road the window is cut short, and the length really covered is
// used.
RoadBend bend_at(const Axis& axis, double station) {
    const double from = max_of(station - bend_half_span_m, 0);
    const double to = min_of(station + bend_half_span_m, axis.main_length);
    const Vec2 before = axis.sample(from).tangent;
    const Vec2 after = axis.sample(to).tangent;
    const double turn = std::atan2(cross(before, after), dot(before, after));
    return {turn, (to - from) / max_of(std::abs(turn), least_turn)};
}

// The window reaches back because a car leaves the bend and travels on: for station 200 it covers
// 120 to 210, in steps of 5 m.
bool fast_bend_runoff(const Axis& axis, double station, RoadSide side) {
    for (double at = station - runoff_before_m; at <= station + runoff_after_m; at += scan_step_m) {
        const RoadBend bend = bend_within_road(axis, at);
        if (bend.outer_side() == side && bend.radius <= widest_bend_m && !is_slow_around(axis, at, side)) return true;
    }
    return false;
}

FastBendMask fast_bend_mask(const Axis& axis) {
    // One entry for each whole step, plus station 0: a road of 1002 m gets 401, the last at 1000
    // m.
    FastBendMask mask(floor_to<size_t>(axis.main_length / mask_step_m) + 1);
    for (size_t i = 0; i < mask.size(); ++i) {
        const double station = mask_step_m * static_cast<double>(i);
        mask[i] = {fast_bend_runoff(axis, station, RoadSide::Left), fast_bend_runoff(axis, station, RoadSide::Right)};
    }
    return mask;
}

bool fast_bend_at(const Axis& axis, const FastBendMask& mask, Vec2 point) {
    const auto hit = closest_on_main_road(axis, point, roadside_reach_m);
    if (!hit) return false;
    // Rounding can pass the end: on that 1002 m road, station 1002 rounds to entry 401, and the
    // last is 400.
    const auto [left, right] = mask[std::min(round_to<size_t>(hit->s / mask_step_m), mask.size() - 1)];
    return side_of(*hit) == RoadSide::Left ? left : right;
}

std::optional<double> runoff_line(const Axis& axis, Vec2 point, double station) {
    for (double at = max_of(station - line_lookback_m, 0); at <= station; at += scan_step_m) {
        const double radius = bend_at(axis, at).radius;
        if (!(radius <= widest_bend_m)) continue;
        const AxisSample road = axis.sample(at);
        const Vec2 offset = point - road.position;
        const double ahead = dot(road.tangent, offset);
        // The cone's reach grows with the radius: 32.5 m for a radius of 50 m, and the full 100 m
        // from about 154 m up.
        if (ahead < line_start_m || ahead > min_of(line_length_per_radius * radius, line_end_m)) continue;
        // Half the cone's width at that distance: 50 m ahead on an 8 m road, 4 + 4 + 2 = 10 m.
        if (std::abs(cross(offset, road.tangent)) >= line_spread * ahead + road.width / 2 + line_margin_m) continue;
        // If the tangent still meets tarmac at this distance, the car has not run off yet, and
        // this station proves nothing against the point.
        if (!is_still_on_road(axis, road.position + road.tangent * ahead, road.width)) return radius;
    }
    return std::nullopt;
}

}  // namespace marl::stage
