/*
 * Measures a crowd that has already been placed. measure_crowd projects each spectator onto the
 * main road and gathers distances, heights and bend counts, which it reduces to percentiles and
 * totals. Spectators beyond the roadside's reach are missing from those figures but still count in
 * the densities. crowd_summary adds nothing to the statistics: it copies those stored in the plan
 * beside its own counts.
 */
#include "marl-stage/race/crowd/measure.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-stage/race/crowd/bends.hpp"

namespace marl::stage {
namespace {

// Keeps the densities finite when the range is zero.
constexpr double shortest_range_km = 0.001;

// Takes the nearest actual value rather than interpolating: from 11 sorted values, those at 1, 5
// and 9. An empty list gives the default percentiles, as there is no last index to scale by.
Percentiles percentiles_of(std::vector<double> values) {
    if (values.empty()) return {};
    std::ranges::sort(values, total_less);
    const auto at = [&](double share) {
        return values[round_to<size_t>(share * static_cast<double>(values.size() - 1))];
    };
    return {at(0.1), at(0.5), at(0.9)};
}

// A radius equal to a limit falls into the class above it, and one beyond the last limit gets an
// index equal to the number of limits, so there is one more class than limits.
size_t bend_class(double radius) {
    return static_cast<size_t>(std::ranges::upper_bound(bend_class_limits_m, radius) - bend_class_limits_m.begin());
}

size_t count_people(std::span<const CrowdGroup> groups) {
    size_t people = 0;
    for (const CrowdGroup& group : groups) people += group.members.size();
    return people;
}

}  // namespace

CrowdStats measure_crowd(const Axis& axis, std::span<const CrowdGroup> groups, double range_m) {
    CrowdStats stats;
    std::vector<double> distances;
    std::vector<double> heights;
    for (const CrowdGroup& group : groups) {
        for (const CrowdMember& member : group.members) {
            const auto hit = closest_on_main_road(axis, member.position.xy(), roadside_reach_m);
            if (!hit) continue;
            distances.push_back(hit->distance);
            // The height is taken against the road nearest to this member, whereas placement used
            // the road at the group's stand.
            heights.push_back(member.position.z - axis.sample(hit->s).z);
            const RoadBend bend = bend_at(axis, hit->s);
            BendClassCount& count = stats.bends[bend_class(bend.radius)];
            ++count.total;
            if (side_of(*hit) != bend.outer_side()) ++count.inside;
            // Computed at the exact station rather than read from the mask, whose entries are 2.5
            // m apart, so the two can differ at the edge of a zone.
            if (fast_bend_runoff(axis, hit->s, side_of(*hit))) ++stats.outside_fast_bend;
        }
    }
    stats.distance = percentiles_of(std::move(distances));
    stats.height = percentiles_of(std::move(heights));

    const double km = max_of(range_m / 1000, shortest_range_km);
    stats.groups_per_km = static_cast<double>(groups.size()) / km;
    stats.people_per_km = static_cast<double>(count_people(groups)) / km;
    return stats;
}

CrowdSummary crowd_summary(const CrowdPlan& plan, size_t cells) {
    const auto is_close_up = [&](const CrowdGroup& group) {
        // The range test comes first, so a group without a valid setup counts as not close up
        // instead of reading past the wardrobe.
        return group.setup < plan.wardrobe.size() && plan.wardrobe[group.setup].is_close_up();
    };
    return {.note = plan.note,
            .groups = plan.groups.size(),
            .people = count_people(plan.groups),
            .close_up_groups = static_cast<size_t>(std::ranges::count_if(plan.groups, is_close_up)),
            .cells = cells,
            .empty_places = plan.empty_places,
            .stats = plan.stats,
            .marshals = plan.marshals.size()};
}

}  // namespace marl::stage
