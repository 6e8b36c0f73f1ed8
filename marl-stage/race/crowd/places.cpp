/*
 * Picks stations and sides for spectators at random, more often where there is more to see.
 * `draw_crowd_places` samples the appeal of the road over the crowd range, draws zones from the
 * running sums of that appeal and turns each zone into a short run of places, then adds the
 * close-ups at the start and the stop. The steps share one generator, passed by reference, so a
 * change in the number or order of draws alters the places that come after it.
 */
#include "marl-stage/race/crowd/places.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-stage/race/crowd/bends.hpp"

namespace marl::stage {
namespace {

constexpr double shortest_range_m = 50;
constexpr double station_step_m = 5;

constexpr double junction_search_m = 15;
constexpr double junction_merge_m = 10;
constexpr double junction_appeal_m = 40;
constexpr double tight_bend_radius_m = 60;

// From their anchors.
constexpr Stretch start_area = {-130, 400};
constexpr Stretch finish_area = {-350, 30};
constexpr Stretch stop_area = {-80, 10};
constexpr Stretch start_close_ups = {-40, 8};
constexpr Stretch stop_close_ups = {-12, 10};
constexpr size_t close_ups_per_anchor = 3;

constexpr size_t most_groups_per_zone = 6;
constexpr double least_group_spacing_m = 8;
constexpr double group_spacing_spread_m = 14;
constexpr double mean_group_spacing_m = least_group_spacing_m + group_spacing_spread_m / 2;
constexpr double hairpin_outside_share = 0.91;

/// How much there is to see at a station; 1 on a plain straight.
double appeal_at(const Axis& axis, const Anchors& anchors, std::span<const double> junctions, double station) {
    const double radius = bend_at(axis, station).radius;
    const auto is_near = [&](double junction) { return std::abs(junction - station) < junction_appeal_m; };
    // The bonuses add up: a hairpin at a junction in the start area scores 5 + 3 + 3 = 11. The
    // result is at least 1, so no part of the range is ruled out.
    double appeal = radius < crowd_hairpin_radius_m ? 5 : radius < tight_bend_radius_m ? 3 : 1;
    if (std::ranges::any_of(junctions, is_near)) appeal += 3;
    if (start_area.contains(station - anchors.start)) appeal += 3;
    // The finish and stop areas can overlap, and a station in both gets the bonus once.
    if (finish_area.contains(station - anchors.finish) || stop_area.contains(station - anchors.stop)) appeal += 2;
    return appeal;
}

// 1.5 groups on a plain straight, 3.5 in a hairpin without other bonuses.
double mean_groups_per_zone(double appeal) { return 0.5 * appeal + 1; }

/// The appeal of every 5 m of the crowd range, as a distribution to draw zones from.
struct Appeals {
    std::vector<double> at{};
    std::vector<double> before = {0};  ///< running sums, one more than `at`
    double groups_per_zone = 0;        ///< on average

    [[nodiscard]] double total() const { return before.back(); }
    // Finds the sample whose slice of the running sums holds `sum`. With appeals 1, 4, 3 the sums
    // are 0, 1, 5, 8: a sum of 1 has two entries at or below it and gives index 1. The clamp keeps
    // a sum equal to the total on the last sample.
    [[nodiscard]] size_t index_at(double sum) const {
        const auto passed = static_cast<size_t>(std::ranges::upper_bound(before, sum) - before.begin());
        return std::clamp<size_t>(passed, 1, at.size()) - 1;
    }
};

Appeals survey_appeals(const Axis& axis, const Anchors& anchors, std::span<const double> junctions, Stretch range) {
    Appeals appeals;
    double weighted_groups = 0;
    for (double step = 0; step <= std::floor(range.length() / station_step_m); ++step) {
        const double appeal = appeal_at(axis, anchors, junctions, range.from + station_step_m * step);
        appeals.at.push_back(appeal);
        appeals.before.push_back(appeals.total() + appeal);
        weighted_groups += appeal * mean_groups_per_zone(appeal);
    }
    // Zones are drawn in proportion to appeal, so the mean is weighted the same way: appeals 1 and
    // 5 give (1 × 1.5 + 5 × 3.5) / 6, about 3.2 groups per zone.
    appeals.groups_per_zone = weighted_groups / appeals.total();
    return appeals;
}

/// None where both sides are the outside of a fast bend.
std::optional<RoadSide> draw_side(const Axis& axis, double station, SplitMix64& random) {
    const RoadBend bend = bend_at(axis, station);
    // Drawn before the bend is looked at, so that a call uses exactly one number whatever the
    // outcome.
    const double draw = random.next_f64();
    RoadSide wanted = draw < 0.5 ? RoadSide::Left : RoadSide::Right;
    if (bend.radius < crowd_hairpin_radius_m) {
        wanted = draw < hairpin_outside_share ? bend.outer_side() : opposite(bend.outer_side());
    }
    for (const RoadSide side : {wanted, opposite(wanted)}) {
        if (!fast_bend_runoff(axis, station, side)) return side;
    }
    return std::nullopt;
}

/// A run of places centred on `station`.
void draw_zone(std::vector<CrowdPlace>& places, const Axis& axis, Stretch range, double station, double appeal,
               SplitMix64& random) {
    const double wanted = (0.5 + random.next_f64()) * mean_groups_per_zone(appeal);
    const size_t count = clamp(round_to<size_t>(wanted), 1, most_groups_per_zone);
    // Steps back by half the expected length of the run: four groups at 15 m on average start 22.5
    // m before the centre.
    station -= mean_group_spacing_m / 2 * static_cast<double>(count - 1);
    for (size_t i = 0; i < count; ++i) {
        // Places beyond the range are dropped, not moved, so a zone near either end may give fewer
        // than `count`.
        if (range.contains(station)) {
            if (const auto side = draw_side(axis, station, random)) places.push_back({station, *side});
        }
        station += least_group_spacing_m + group_spacing_spread_m * random.next_f64();
    }
}

void draw_close_ups(std::vector<CrowdPlace>& places, const Axis& axis, const Anchors& anchors, SplitMix64& random) {
    // Drawn into a list of their own, since the filter below must apply to the close-ups alone.
    // All the draws are made before any place is rejected, and a rejected place is not replaced.
    std::vector<CrowdPlace> drawn;
    draw_alternating_places(drawn, start_close_ups.around(anchors.start), close_ups_per_anchor, random);
    draw_alternating_places(drawn, stop_close_ups.around(anchors.stop), close_ups_per_anchor, random);
    for (const CrowdPlace& place : drawn) {
        if (place.station > 1 && place.station < axis.main_length - 1 &&
            !fast_bend_runoff(axis, place.station, place.side)) {
            places.push_back({place.station, place.side, true});
        }
    }
}

}  // namespace

// Stays 1 m inside both ends of the main line: with the start at station 100 the range begins at
// 1, not at -30.
Stretch crowd_range(const Axis& axis, const Anchors& anchors) {
    return {max_of(anchors.start + start_area.from, 1), min_of(anchors.stop + stop_area.to, axis.main_length - 1)};
}

std::vector<double> junction_stations(const Axis& axis) {
    std::vector<double> stations;
    for (const AxisPiece& arm : axis.pieces) {
        if (arm.main) continue;
        // Either end of an arm may touch the main road, so both are tried; `end` is one past the
        // arm's last point.
        for (const Vec3& end : {axis.points[arm.first], axis.points[arm.end - 1]}) {
            for (const AxisHit& hit : axis.nearest(end.x, end.y, junction_search_m)) {
                // The first hit found stands for its neighbours: after 100, a hit at 108 is
                // dropped and one at 111 is kept. This also merges the two ends of a short arm and
                // arms that face each other.
                const auto is_same = [&](double station) { return std::abs(station - hit.s) <= junction_merge_m; };
                if (axis.pieces[hit.piece].main && std::ranges::none_of(stations, is_same)) stations.push_back(hit.s);
            }
        }
    }
    std::ranges::sort(stations, total_less);
    return stations;
}

std::vector<CrowdPlace> draw_crowd_places(const Axis& axis, const Anchors& anchors, std::span<const double> junctions,
                                          double wanted_groups, SplitMix64& random) {
    const Stretch range = crowd_range(axis, anchors);
    // Also catches a negative length. The close-ups are given up too, and nothing is drawn from
    // `random`.
    if (range.length() < shortest_range_m) return {};
    const Appeals appeals = survey_appeals(axis, anchors, junctions, range);

    std::vector<CrowdPlace> places;
    // At least one zone, however few groups are wanted; this also keeps the division by `zones`
    // below valid.
    const double zones = max_of(std::round(wanted_groups / appeals.groups_per_zone), 1);
    for (double zone = 0; zone < zones; ++zone) {
        // Each zone draws within its own equal share of the total appeal, which spreads the zones
        // yet still favours the busy spots. With 4 zones and a total of 80, the second draws a sum
        // from 20 up to 40.
        const size_t index = appeals.index_at((zone + random.next_f64()) / zones * appeals.total());
        // Anywhere in the 5 m after the sample. At the last sample this can pass the end of the
        // range, which `draw_zone` checks for each place.
        const double station = range.from + station_step_m * (static_cast<double>(index) + random.next_f64());
        draw_zone(places, axis, range, station, appeals.at[index], random);
    }
    draw_close_ups(places, axis, anchors, random);
    // Zones may run into each other and the close-ups come last, so the list is out of order until
    // here.
    sort_by_station(places);
    return places;
}

void draw_alternating_places(std::vector<CrowdPlace>& places, Stretch stretch, size_t count, SplitMix64& random) {
    for (size_t i = 0; i < count; ++i) {
        places.push_back(
            {stretch.station_in_part(i, count, random.next_f64()), i % 2 == 0 ? RoadSide::Left : RoadSide::Right});
    }
}

void sort_by_station(std::vector<CrowdPlace>& places) {
    std::ranges::stable_sort(places, total_less, &CrowdPlace::station);
}

}  // namespace marl::stage
