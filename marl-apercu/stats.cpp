/*
 * Computes the figures of a route from its centre line. Climb, descent and grade come from
 * smoothed heights, so that noise in single points does not add up, while the extremes and the two
 * ends come from the raw ones. Hairpins are counted on headings that have been unwrapped first.
 * Points are taken to be a metre apart, so spans in points serve as lengths.
 */
#include "marl-apercu/stats.hpp"

#include <algorithm>
#include <vector>

#include "marl-base/rounding.hpp"

namespace marl::apercu {
namespace {

// Lengths count points, which stand for metres.
constexpr size_t smoothing_reach = 15;
constexpr size_t grade_span = 20;
constexpr size_t hairpin_span = 60;
constexpr size_t hairpin_search_step = 3;
constexpr size_t hairpin_spacing = 80;
constexpr double hairpin_turn = 5 * pi / 6;

/// A moving average, in which the first and the last height stand in for those beyond the ends.
std::vector<double> smoothed_heights(std::span<const Vec3> center) {
    // The window has 31 points: the one in the middle and 15 on either side.
    constexpr double weight = 1.0 / (2 * smoothing_reach + 1);
    std::vector<double> heights(center.size());
    for (size_t i = 0; i < center.size(); ++i) {
        for (size_t j = i; j <= i + 2 * smoothing_reach; ++j) {
            // `j` runs 15 ahead of the real index to stay unsigned. For the first point, `j` from
            // 0 to 15 gives index 0 sixteen times, then 1 to 15 follow.
            heights[i] += center[std::min(j - std::min(j, smoothing_reach), center.size() - 1)].z * weight;
        }
    }
    return heights;
}

double steepest_grade_percent(std::span<const double> heights) {
    double steepest = 0;
    // A rise of 2 m over the 20 points makes 10 %. A road of 20 points or fewer gives 0.
    for (size_t i = 0; i + grade_span < heights.size(); ++i) {
        steepest = max_of(steepest, std::abs(heights[i + grade_span] - heights[i]) / grade_span * 100);
    }
    return steepest;
}

/// The heading of each segment, running on past ±π instead of jumping back.
std::vector<double> unwrapped_headings(std::span<const Vec3> center) {
    std::vector<double> headings;
    double previous = 0;
    double correction = 0;
    for (size_t i = 0; i + 1 < center.size(); ++i) {
        const Vec3 along = center[i + 1] - center[i];
        const double heading = std::atan2(along.y, along.x);
        // From 3.0 to -3.0 the raw heading jumps by -6, so a full turn is added from there on and
        // -3.0 becomes 3.28. The comparison uses raw headings, hence `previous` holds no
        // correction.
        if (std::abs(heading - previous) > pi) correction -= std::copysign(2 * pi, heading - previous);
        headings.push_back(heading + correction);
        previous = heading;
    }
    return headings;
}

// A hairpin turns by more than 150° within 60 segments. After one, the search skips 80 so as not
// to count the same bend again. On raw headings, a road wobbling about due west, from 179° to
// -179°, would seem to turn by 358°.
size_t count_hairpins(std::span<const double> headings) {
    size_t count = 0;
    for (size_t start = 0; start + hairpin_span < headings.size();) {
        const bool is_hairpin = std::abs(headings[start + hairpin_span] - headings[start]) > hairpin_turn;
        count += is_hairpin;
        start += is_hairpin ? hairpin_spacing : hairpin_search_step;
    }
    return count;
}

}  // namespace

Json route_stats(std::span<const Vec3> center) {
    const std::vector<double> heights = smoothed_heights(center);
    double up_m = 0;
    double down_m = 0;
    for (size_t i = 1; i < heights.size(); ++i) {
        const double rise_m = heights[i] - heights[i - 1];
        (rise_m > 0 ? up_m : down_m) += std::abs(rise_m);
    }
    // Needs at least one point, as do `front` and `back` below.
    const auto [lowest, highest] = std::ranges::minmax(center, {}, &Vec3::z);
    return Json::object({
        {"up", round_even_to_int(up_m)},
        {"down", round_even_to_int(down_m)},
        {"grade", round_decimals(steepest_grade_percent(heights), 1)},
        {"hairpins", count_hairpins(unwrapped_headings(center))},
        {"zmin", round_even_to_int(lowest.z)},
        {"zmax", round_even_to_int(highest.z)},
        {"z0", round_even_to_int(center.front().z)},
        {"z1", round_even_to_int(center.back().z)},
    });
}

}  // namespace marl::apercu
