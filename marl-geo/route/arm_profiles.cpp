/*
 * Lays each arm on the relief, then blends its height and bank into those of the main road where
 * they meet. Draping comes first, because joining only corrects heights that are already there,
 * and the corrections fade with distance from the junction. The finished arms then go through
 * `place_arms`, which may shorten or drop them, and through the check against bridges and tunnels.
 * What is left out is reported through `notice`, followed by a tally of what remains.
 */
#include "marl-geo/route/arm_profiles.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/profile.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

constexpr double arm_step_m = 1;
constexpr std::string_view arm_smoothing_class =
    "unclassified";                     // Whatever its own, an arm is smoothed as a minor road.
constexpr double joining_grade = 0.06;  // The slope that making up a height difference may add.
constexpr double min_joining_length_m = 25;
constexpr double bank_joining_length_m = 20;
constexpr size_t structure_clearance = 20;  // Stations.

// A difference of 3 m is spread over 3 / 0.06 = 50 m; one of 1 m would need only 16.7 m and gets
// the minimum of 25 m.
double joining_length_m(double height_difference_m) {
    return max_of(std::abs(height_difference_m) / joining_grade, min_joining_length_m);
}

/// The arm lying on the ground, not yet joined to the road.
Arm drape(const ArmGeometry& geometry, const ReliefTiles& relief) {
    const std::vector<double> half_widths(geometry.stations.size(), geometry.road.width * 0.5);
    const double lambda = lambda_for_cut(profile_cut_m(arm_smoothing_class, relief.sources.used_lidar), arm_step_m);
    RouteElevation ground = route_elevation(geometry.stations, relief, half_widths, lambda, arm_step_m, {});

    Arm arm;
    arm.kind = geometry.kind;
    arm.continues = geometry.continues;
    arm.osm_way = geometry.road.id;
    arm.highway = geometry.road.highway;
    arm.name = geometry.road.name;
    arm.width = geometry.road.width;
    arm.surface = geometry.road.surface;
    for (size_t i = 0; i < geometry.stations.size(); ++i) {
        arm.center.push_back({geometry.stations[i].x, geometry.stations[i].y, ground.smoothed[i]});
    }
    arm.bank = std::move(ground.bank);
    // This arm is measured going away from the start but driven towards it, so its left is the other side.
    if (arm.kind == ArmKind::Avant) {
        // Must happen before `join_continuation`, which blends this bank with the road's own and
        // needs both to have the same sign.
        for (double& bank : arm.bank) bank = -bank;
    }
    return arm;
}

/// Starts a continuation on the grade and the bank of the road's end.
void join_continuation(Arm& arm, std::span<const AxisPoint> stations, const MainRoad& road) {
    const bool before_start = arm.kind == ArmKind::Avant;
    arm.at = before_start ? 0 : road.stations.size() - 1;
    const double height = road.heights[arm.at];
    // The neighbour on the inner side of the end, so that a positive grade means rising away from
    // the road at either end. This is why the road needs two stations.
    const double inner_height = road.heights[before_start ? 1 : arm.at - 1];
    // The first interval stands for all of them, which relies on evenly spaced stations.
    const double grade = (height - inner_height) / (road.stations[1].s - road.stations[0].s);
    // Read before the loop changes the first height of the arm.
    const double length_m = joining_length_m(height - arm.center.front().z);

    for (size_t i = 0; i < stations.size(); ++i) {
        const double s = stations[i].s;
        const double weight = fade(s / length_m);
        // The target is the road's grade carried on: from a height of 100 m and a grade of 0.05 it
        // is 100.5 m at s = 10. At s = 0 the arm takes the road's height exactly.
        arm.center[i].z = (1 - weight) * arm.center[i].z + weight * (height + grade * s);
        const double bank_weight = fade(s / bank_joining_length_m);
        arm.bank[i] = (1 - bank_weight) * arm.bank[i] + bank_weight * road.bank[arm.at];
    }
}

/// Raises or lowers the arm around its station `end` to the level of the road; gives the road's station there.
size_t join_branch_end(Arm& arm, std::span<const AxisPoint> stations, size_t end, const MainRoad& road) {
    const Vec2 junction = stations[end].position();
    const double position = nearest_axis_foot(road.stations, junction).position;
    // Interpolated between stations, so the arm meets the road's level at the true foot, although
    // the index returned is that of the nearest whole station.
    const double lift = value_at_position(road.heights, position) - arm.center[end].z;
    for (size_t i = 0; i < stations.size(); ++i) {
        // A lift of -1.2 m is spread over 25 m, so a station 12.5 m from the junction goes down by
        // 0.6 m.
        arm.center[i].z += fade(std::abs(stations[i].s - stations[end].s) / joining_length_m(lift)) * lift;
    }
    return nearest_point_index(road.stations, junction);
}

Arm profile_arm(const ArmGeometry& geometry, const MainRoad& road, const ReliefTiles& relief) {
    Arm arm = drape(geometry, relief);
    if (arm.kind == ArmKind::Embranchement) {
        arm.at = join_branch_end(arm, geometry.stations, 0, road);
    } else {
        join_continuation(arm, geometry.stations, road);
    }
    // Comes after the start is joined, because its lift is measured from the heights which that
    // step has left.
    if (geometry.back) arm.back = join_branch_end(arm, geometry.stations, geometry.stations.size() - 1, road);
    return arm;
}

void drop_branches_near_structures(std::vector<Arm>& arms, const MainRoad& road, const NoticeSink& notice) {
    const std::vector<StationRange> structures = span_ranges(road.structures);
    const auto too_close = [&](size_t station) { return near_any_range(structures, station, structure_clearance); };
    const auto unwanted = [&](const Arm& arm) {
        // Either end near a structure is enough to drop a branch, but continuations and branches
        // with `continues` set are kept.
        return arm.kind == ArmKind::Embranchement && !arm.continues &&
               (too_close(arm.at) || (arm.back && too_close(*arm.back)));
    };
    // Collected before the erasure, which destroys the arms whose places are named.
    std::vector<std::string> places;
    for (const Arm& arm : arms) {
        if (unwanted(arm)) places.push_back(marl::format("{:.0f} m", static_cast<double>(arm.at) * road.step));
    }
    if (std::erase_if(arms, unwanted) == 0) return;
    notice(marl::format("embranchements laissés (à moins de {} m d'un pont ou d'un tunnel) : {}", structure_clearance,
                        join(places, ", ")));
}

}  // namespace

std::vector<Arm> arm_profiles(std::span<const ArmGeometry> arms, const MainRoad& road, const ReliefTiles& relief,
                              const NoticeSink& notice) {
    std::vector<Arm> kept;
    for (const ArmGeometry& geometry : arms) kept.push_back(profile_arm(geometry, road, relief));

    kept = place_arms(std::move(kept), road.stations, road.half_widths);
    // Compared before the structure check, so this number covers only the arms that `place_arms`
    // dropped.
    if (kept.size() < arms.size()) {
        notice(marl::format(
            "embranchements laissés (trop courts une fois arrêtés avant de revenir sur une route posée) : {}",
            arms.size() - kept.size()));
    }
    drop_branches_near_structures(kept, road, notice);

    if (!kept.empty()) {
        const auto count = [&](ArmKind kind) { return std::ranges::count(kept, kind, &Arm::kind); };
        notice(marl::format("routes qui la rejoignent : {} embranchement(s), prolongement avant {}, après {}",
                            count(ArmKind::Embranchement), count(ArmKind::Avant), count(ArmKind::Apres)));
    }
    return kept;
}

}  // namespace marl::geo
