/*
 * Finds room beside the road for a formation. draw_crowd_groups draws a set-back and a mirroring,
 * then best_try moves the formation along and away from the road, scoring each attempt. In each,
 * try_layout tests members one by one with has_room and find_footing and drops those that fail.
 * The result is not yet an obstacle: the caller must pass it to Roadside::admit before drawing the
 * next group, or the two may overlap.
 */
#include "marl-stage/race/crowd/group.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

/// How far from the road's edge crowds stand.
struct SetBackQuantile {
    // The part of draws that fall at or below `distance_m`.
    double share;
    double distance_m;
};
// Shares must rise from 0 to 1, since set_back_for searches without a check for the end of the
// table.
constexpr SetBackQuantile set_back_quantiles[] = {{0, 1.5}, {0.1, 2.0}, {0.5, 4.8}, {0.9, 10.0}, {1.0, 14.0}};
constexpr double hairpin_set_back_m = 2;
constexpr double road_clearance_m = 1.5;

// In the order they are tried.
constexpr double shifts_along_m[] = {0, 3, -3, 6, -6};
// Small moves come before large ones, because best_try stops at the first cost under
// `good_enough_cost`.
constexpr double shifts_outward_m[] = {0, 0.5, -0.5, 1, -1, 1.5, -1.5, 2, -2, 3, -3, 4, 5};
constexpr double good_enough_cost = 0.75;

constexpr double body_half_along_m = 0.25;
constexpr double body_half_across_m = 0.2;
constexpr double feet_half_along_m = 0.15;
constexpr double feet_half_across_m = 0.12;
constexpr double feet_sink_m = 0.02;

constexpr double companion_clearance_m = 0.05;
constexpr double obstacle_clearance_m = 0.55;
constexpr double trunk_clearance_m = 0.6;

constexpr double slope_probe_m = 0.3;
constexpr double steepest_slope_deg = 32;
constexpr double roughest_footing_m = 0.3;
constexpr double lowest_below_road_m = 1.5;
constexpr double highest_above_road_m = 6;
/// A bank this high stops a car that runs wide in a hairpin.
constexpr double safe_bank_m = 1;

// Interpolates between neighbouring quantiles: a share of 0.3 lies halfway between 0.1 and 0.5,
// hence halfway between 2.0 and 4.8 m, at 3.4 m. The share must not exceed 1.
double set_back_for(double share) {
    const SetBackQuantile* low = set_back_quantiles;
    while (share > low[1].share) ++low;
    const SetBackQuantile& high = low[1];
    return low->distance_m + (share - low->share) * (high.distance_m - low->distance_m) / (high.share - low->share);
}

FootprintBox body_at(Vec2 position, Vec2 along) { return {position, along, body_half_along_m, body_half_across_m}; }

/// A station of the road, seen from one side.
struct Stand {
    double station;
    AxisSample road;
    Vec2 along;  ///< the formation's x axis
    Vec2 outward;
};

// `along` is derived from `outward`, not from the tangent, so it reverses with the side and a
// formation keeps its front to the road on both.
Stand stand_at(const Axis& axis, double station, RoadSide side) {
    const AxisSample road = axis.sample(station);
    const Vec2 away = outward(road.tangent, side);
    return {station, road, -left_of(away), away};
}

// Companions from the same attempt may nearly touch, at 5 cm, while obstacles, which include the
// members of admitted groups, keep 55 cm away. Companions are not in `obstacles` yet, so they are
// tested apart, with the axes of this stand.
bool has_room(const Roadside& roadside, const Stand& stand, std::span<const CrowdMember> companions, Vec2 point) {
    const auto meets_companion = [&](const CrowdMember& member) {
        return body_at(member.position.xy(), stand.along).contains(point, companion_clearance_m);
    };
    const auto meets_trunk = [&](Vec2 trunk) { return length(trunk - point) < trunk_clearance_m; };
    const auto meets_obstacle = [&](const FootprintBox& box) { return box.contains(point, obstacle_clearance_m); };
    return std::ranges::none_of(companions, meets_companion) &&
           !roadside.site.trunks.any_around(point, trunk_clearance_m, meets_trunk) &&
           std::ranges::none_of(roadside.obstacles, meets_obstacle);
}

/// None when part of the body is too near the road, or has no ground.
std::optional<double> lowest_under_body(const SiteContext& site, const Stand& stand, Vec2 point) {
    double lowest = infinity;
    // Nine probes cover the body's corners, edges and centre, so a bump of the road's edge or a
    // gap in the ground under one side is enough to refuse the spot.
    for (const double along : {-body_half_along_m, 0.0, body_half_along_m}) {
        for (const double across : {body_half_across_m, 0.0, -body_half_across_m}) {
            const Vec2 probe = point + stand.along * along + stand.outward * across;
            const auto z = site.near_carriageway(probe, road_clearance_m) ? std::nullopt : site.ground_at(probe);
            if (!z) return std::nullopt;
            lowest = min_of(lowest, *z);
        }
    }
    return lowest;
}

// Takes the four corners of a smaller box than the body's. It sets the standing height and needs
// no road test, as the body's has passed by then.
std::optional<double> lowest_under_feet(const SiteContext& site, const Stand& stand, Vec2 point) {
    double lowest = infinity;
    for (const double along : {-feet_half_along_m, feet_half_along_m}) {
        for (const double across : {-feet_half_across_m, feet_half_across_m}) {
            const auto z = site.ground_at(point + stand.along * along + stand.outward * across);
            if (!z) return std::nullopt;
            lowest = min_of(lowest, *z);
        }
    }
    return lowest;
}

bool is_in_danger(const Roadside& roadside, const Stand& stand, Vec2 point, double above_road) {
    const Axis& axis = roadside.site.axis;
    const auto radius = runoff_line(axis, point, stand.station);
    // The outside of a hairpin is allowed on a bank: at a radius of 20 m, somebody 1.5 m above the
    // road gets past this line and somebody at 0.4 m does not. For 30 m and up, height does not
    // help.
    if (radius && (*radius >= crowd_hairpin_radius_m || above_road < safe_bank_m)) return true;
    // Applies even to those whom the bank has spared, because a fast bend nearby condemns the
    // whole side.
    return fast_bend_at(axis, roadside.fast_bends, point);
}

/// The cheap tests come first: most tries fail.
std::optional<CrowdMember> find_footing(const Roadside& roadside, const Stand& stand, size_t element, Vec2 point) {
    const SiteContext& site = roadside.site;
    const auto z = site.ground_at(point);
    if (!z) return std::nullopt;
    // Height is measured from the road at the stand's station, not at the point nearest to this
    // member.
    const double above_road = *z - stand.road.z;
    if (above_road < -lowest_below_road_m || above_road > highest_above_road_m) return std::nullopt;
    const auto slope = ground_slope(site.ground, point);
    if (!slope || *slope > steepest_slope_deg) return std::nullopt;
    const auto under_body = lowest_under_body(site, stand, point);
    // Compares the centre with the lowest probe, so it is a drop beside the centre that counts,
    // not a rise.
    if (!under_body || *z - *under_body >= roughest_footing_m) return std::nullopt;
    const auto under_feet = lowest_under_feet(site, stand, point);
    if (!under_feet || is_in_danger(roadside, stand, point, above_road)) return std::nullopt;
    // Standing at the lowest of centre and feet keeps a foot from hovering on a slope. With the
    // centre at 10.00 and the lowest foot at 9.95, the member is put at 9.93, sunk by 2 cm.
    return CrowdMember{element, at_height(point, min_of(*z, *under_feet) - feet_sink_m), *slope};
}

/// A formation, mirrored or not.
struct Layout {
    std::vector<Vec2> positions{};
    double middle = 0;  ///< along the road
    double front = 0;   ///< the y of the row nearest to the road
};

Layout lay_out(std::span<const WardrobeElement> formation, bool mirrored) {
    Layout layout;
    for (const WardrobeElement& element : formation) {
        layout.positions.push_back({mirrored ? -element.position.x : element.position.x, element.position.y});
    }
    // The formation must not be empty, since neither the extremes here nor the front below exist
    // without a position. Mirroring flips x only, so it leaves the front row as it is.
    const auto [first, last] = std::ranges::minmax(layout.positions, {}, &Vec2::x);
    layout.middle = (first.x + last.x) / 2;
    layout.front = std::ranges::max(layout.positions, {}, &Vec2::y).y;
    return layout;
}

// Positions are relative to an origin placed so that the front row, not the origin, lies at the
// set-back. On a 6 m road with a set-back of 4.8 m the front row is 7.8 m from the axis; if its y
// is 1, the origin is at 8.8 m.
CrowdGroup try_layout(const Roadside& roadside, const Stand& stand, const Layout& layout, double set_back) {
    // An inward shift can take the set-back below the clearance, even below zero: 1.5 - 3 becomes
    // 1.5 m again.
    const double front_row = max_of(set_back, road_clearance_m) + stand.road.width / 2;
    const Vec2 origin = stand.road.position + stand.outward * (front_row + layout.front) - stand.along * layout.middle;
    // The height starts at infinity and sinks to that of the lowest member. It stays infinite if
    // nobody fits, and best_try discards such a group.
    CrowdGroup group{.station = stand.station, .origin = at_height(origin, infinity), .yaw = heading_of(stand.along)};
    for (size_t i = 0; i < layout.positions.size(); ++i) {
        const Vec2 point = origin + stand.along * layout.positions[i].x - stand.outward * layout.positions[i].y;
        if (!has_room(roadside, stand, group.members, point)) continue;
        // The member keeps its index `i` in the formation, so those left out do not shift the
        // elements of the others.
        if (const auto member = find_footing(roadside, stand, i, point)) {
            group.members.push_back(*member);
            group.origin.z = min_of(group.origin.z, member->position.z);
        }
    }
    return group;
}

/// People shun a hollow, and like a bank up to 2 m high.
double height_cost(const CrowdGroup& group, double road_z) {
    double sum = 0;
    for (const CrowdMember& member : group.members) sum += member.position.z;
    const double above_road = sum / static_cast<double>(group.members.size()) - road_z;
    return above_road < 0 ? -2 * above_road : -0.5 * min_of(above_road, 2);
}

// Runs through up to 5 × 13 attempts. Each is laid afresh, since other members may fit after every
// move.
std::optional<CrowdGroup> best_try(const Roadside& roadside, double station, RoadSide side, const Layout& layout,
                                   double set_back) {
    std::optional<CrowdGroup> best;
    double best_cost = 0;
    for (const double along : shifts_along_m) {
        if (!roadside.site.is_along_road(station + along)) continue;
        const Stand stand = stand_at(roadside.site.axis, station + along, side);
        for (const double away : shifts_outward_m) {
            CrowdGroup group = try_layout(roadside, stand, layout, set_back + away);
            const size_t left_out = layout.positions.size() - group.members.size();
            // At least half must remain: from five, three are enough and two are not.
            if (left_out > group.members.size()) continue;
            // Moving 3 m along and 0.5 m outward with one member left out costs 0.9 + 0.5 + 2 =
            // 3.4, before height. Losing somebody thus weighs as much as 2 m of outward shift.
            const double cost = height_cost(group, stand.road.z) + std::abs(away) + 2 * static_cast<double>(left_out) +
                                0.3 * std::abs(along);
            if (!best || cost < best_cost) {
                best = std::move(group);
                best_cost = cost;
            }
            // An earlier best cost at least 0.75, or it would have been returned, so `best` is the
            // attempt just made.
            if (cost < good_enough_cost) return best;
        }
    }
    return best;
}

}  // namespace

// The yaw was taken from the stand's `along`, so turning it back into a direction gives the boxes
// the orientation that has_room tested.
void Roadside::admit(const CrowdGroup& group) {
    const Vec2 along = direction_at(group.yaw);
    for (const CrowdMember& member : group.members) obstacles.push_back(body_at(member.position.xy(), along));
}

std::optional<CrowdGroup> draw_crowd_groups(const Roadside& roadside, double station, RoadSide side,
                                            std::span<const WardrobeElement> formation, SplitMix64& random) {
    // Both draws come before the search, so a place that fails uses up as many random numbers as
    // one that succeeds.
    double set_back = set_back_for(random.next_f64());
    const bool mirrored = random.next_f64() < 0.5;
    const RoadBend bend = bend_at(roadside.site.axis, station);
    // On the outside of a hairpin the crowd stands 2 m farther back. The bend is read at the
    // requested station, whatever shift wins later.
    if (bend.outer_side() == side && bend.radius < crowd_hairpin_radius_m) set_back += hairpin_set_back_m;

    auto group = best_try(roadside, station, side, lay_out(formation, mirrored), set_back);
    if (group) {
        group->side = side;
        group->mirrored = mirrored;
    }
    return group;
}

// Central differences over 0.6 m on each axis: a rise of 0.3 m is a gradient of 0.5, or 26.6°,
// which find_footing accepts; 0.4 m makes 33.7° and is refused.
std::optional<double> ground_slope(const GroundFunction& ground, Vec2 point) {
    const auto east = ground(point.x + slope_probe_m, point.y);
    const auto west = ground(point.x - slope_probe_m, point.y);
    const auto north = ground(point.x, point.y + slope_probe_m);
    const auto south = ground(point.x, point.y - slope_probe_m);
    if (!east || !west || !north || !south) return std::nullopt;
    return to_degrees(std::atan(hypot(Vec2{*east - *west, *north - *south} / (2 * slope_probe_m))));
}

}  // namespace marl::stage
