/*
 * Finds where the road's relief would lift or press the car at the estimated speed. Heights are
 * sampled each metre and smoothed, and their curvature is turned into a load in g. Runs of load
 * beyond a threshold become events placed at their peak. The same measure is taken at two scales:
 * a broad one for crests and dips, and a fine one for bumps, which give way to crests already
 * found.
 */
#include "marl-stage/race/notes/vertical.hpp"

#include <algorithm>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double gravity_mps2 = 9.81;
constexpr double event_spacing_m = 40;

/// The size of relief that a load is measured for.
struct ReliefScale {
    double margin_m;  ///< Of road read before the start and after the finish.
    double sigma_m;
    size_t reach_m;  ///< Of the second difference.
};
constexpr ReliefScale crest_scale{60, 10 / pi, 8};
constexpr ReliefScale bump_scale{20, 4 / pi, 2};

constexpr double min_crest_g = 0.17;
constexpr double min_dip_g = 0.5;
constexpr double min_bump_g = 0.8;
constexpr std::string_view dip_token = "Dip";

std::string_view crest_token(double peak_g) {
    // Must stay in falling order, since the first match wins: 0.5 g gives "OverJumpSmall", 0.3 g
    // falls through to "OverCrest".
    constexpr std::pair<double, std::string_view> jumps[] = {
        {1.1, "OverBigJump"}, {0.6, "OverJump"}, {0.48, "OverJumpSmall"}, {0.4, "JumpMaybe"}};
    for (const auto& [least_g, token] : jumps) {
        if (peak_g >= least_g) return token;
    }
    return "OverCrest";
}

/// In g, one for each speed of the profile: negative over a crest, positive in a dip.
std::vector<double> vertical_loads(const Axis& axis, double finish, const SpeedProfile& speed, ReliefScale scale) {
    // The extra road gives the smoothing and the second difference real heights at both ends of
    // the stage, as far as the axis reaches.
    const double from = max_of(speed.start - scale.margin_m, 0);
    const double to = min_of(finish + scale.margin_m, axis.main_length);
    std::vector<double> z(floor_to<size_t>(to - from) + 1);
    for (size_t j = 0; j < z.size(); ++j) z[j] = axis.sample(from + static_cast<double>(j)).z;
    z = smooth_profile(z, scale.sigma_m);

    const size_t reach = scale.reach_m;
    const size_t offset = floor_to<size_t>(speed.start - from);
    std::vector<double> loads(speed.speeds.size());
    for (size_t i = 0; i < loads.size(); ++i) {
        const size_t j = offset + i;
        // Too near the ends of the samples for a second difference, so the load stays 0 and raises
        // no event.
        if (j < reach || j + reach >= z.size()) continue;
        const double curvature = (z[j + reach] - 2 * z[j] + z[j - reach]) / static_cast<double>(square(reach));
        // Curvature times v² is the vertical acceleration. A crest of 500 m radius at 30 m/s gives
        // 0.002 · 900 / 9.81, about 0.18 g, just enough for a call.
        loads[i] = curvature * square(speed.speeds[i]) / gravity_mps2;
    }
    return loads;
}

/// Crests compete with crests, and dips with dips.
void keep_strongest(std::vector<VerticalEvent>& events, const VerticalEvent& event) {
    // Searches from the back for the latest event of the same kind. Under 40 m apart only the
    // stronger survives, and on a tie the earlier one. Replacing it in place can leave crests and
    // dips out of order with each other, so callers must sort.
    const auto rival = std::find_if(events.rbegin(), events.rend(), [&](const VerticalEvent& other) {
        return (other.token == dip_token) == (event.token == dip_token);
    });
    if (rival == events.rend() || event.distance - rival->distance >= event_spacing_m) {
        events.push_back(event);
    } else if (event.peak > rival->peak) {
        *rival = event;
    }
}

bool is_near_a_crest(double distance, std::span<const VerticalEvent> events) {
    return std::ranges::any_of(events, [&](const VerticalEvent& event) {
        return event.token != dip_token && std::abs(event.distance - distance) < event_spacing_m;
    });
}

}  // namespace

// A Gaussian average cut off at four sigma, which must be above zero. Beyond either end the
// outermost value is repeated, so the result has as many values as the input.
std::vector<double> smooth_profile(std::span<const double> values, double sigma) {
    const auto radius = ceil_to<int64_t>(4 * sigma);
    std::vector<double> weights;
    double total = 0;
    for (int64_t k = -radius; k <= radius; ++k) {
        total += weights.emplace_back(std::exp(-0.5 * square(static_cast<double>(k) / sigma)));
    }

    std::vector<double> smoothed;
    for (int64_t i = 0; i < std::ssize(values); ++i) {
        double sum = 0;
        for (int64_t k = -radius; k <= radius; ++k) {
            sum += values[clamp(i + k, 0, std::ssize(values) - 1)] * weights[k + radius];
        }
        smoothed.push_back(sum / total);
    }
    return smoothed;
}

std::vector<VerticalEvent> vertical_events(const Axis& axis, double finish, const SpeedProfile& speed) {
    const std::vector<double> loads = vertical_loads(axis, finish, speed, crest_scale);
    std::vector<VerticalEvent> events;
    for (size_t i = 0; i < loads.size(); ++i) {
        const bool is_dip = loads[i] > 0;
        // The sign of the first load fixes the kind of run. Dips need 0.5 g, crests only 0.17.
        const auto in_run = [&](double load) { return is_dip ? load >= min_dip_g : load <= -min_crest_g; };
        if (!in_run(loads[i])) continue;
        size_t peak = i;
        while (i + 1 < loads.size() && in_run(loads[i + 1])) {
            // Advancing `i` here consumes the run, so the outer loop resumes after it. Among equal
            // loads the last is the peak.
            if (std::abs(loads[++i]) >= std::abs(loads[peak])) peak = i;
        }
        const double peak_g = std::abs(loads[peak]);
        keep_strongest(events,
                       {is_dip ? dip_token : crest_token(peak_g), speed.start + static_cast<double>(peak), peak_g});
    }
    return events;
}

std::vector<VerticalEvent> bump_events(const Axis& axis, double finish, const SpeedProfile& speed,
                                       std::span<const VerticalEvent> events) {
    const std::vector<double> loads = vertical_loads(axis, finish, speed, bump_scale);
    std::vector<VerticalEvent> bumps;
    double previous = -infinity;
    for (size_t i = 0; i < loads.size(); ++i) {
        if (!(loads[i] <= -min_bump_g)) continue;
        size_t peak = i;
        while (i + 1 < loads.size() && loads[i + 1] <= -min_bump_g) {
            if (loads[++i] < loads[peak]) peak = i;
        }
        const double distance = speed.start + static_cast<double>(peak);
        // Skipped before `previous` is updated, so a bump hidden by a crest can't join its
        // neighbours.
        if (is_near_a_crest(distance, events)) continue;
        // The distance is taken from the last bump, not the first of the group: bumps at 100, 130
        // and 165 m become one "OverBumps" at 100. Starting at minus infinity sends the first bump
        // to the other branch, so `back()` has an element.
        if (distance - previous <= event_spacing_m) {
            bumps.back().token = "OverBumps";
            bumps.back().peak = max_of(bumps.back().peak, -loads[peak]);
        } else {
            bumps.push_back({"OverBump", distance, -loads[peak]});
        }
        previous = distance;
    }
    return bumps;
}

}  // namespace marl::stage
