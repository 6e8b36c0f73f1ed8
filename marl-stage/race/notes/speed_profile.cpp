/*
 * Estimates speed at one value a metre. Every metre starts at top speed and is lowered to the
 * corner limits. A forward pass then caps acceleration, and a backward pass caps braking. Each
 * step only lowers values, so no limit is ever exceeded.
 */
#include "marl-stage/race/notes/speed_profile.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/text.hpp"

namespace marl::stage {
namespace {

constexpr double top_speed_kmh = 150;
constexpr double flat_corner_kmh = 140;
constexpr double chain_kmh = 130;
constexpr std::pair<std::string_view, double> graded_kmh[] = {
    {"HP", 35}, {"Square", 40}, {"1", 45}, {"2", 60}, {"3", 75}, {"4", 90}, {"5", 105}, {"6", 120},
};

constexpr double acceleration_mps2 = 3;
constexpr double braking_mps2 = 6;

// From v² + 2as with s = 1 m, which ties the formula to the profile's spacing.
double speed_a_metre_later(double speed, double acceleration) { return std::sqrt(square(speed) + 2 * acceleration); }

}  // namespace

double SpeedProfile::at(double distance) const {
    return speeds[std::min(floor_to<size_t>(distance - start), speeds.size() - 1)];
}

// "RightHP" is looked up as "HP" and gives 35 km/h. "LeftKink" matches no grade and is taken at
// 140, a chain at 130.
double corner_speed(std::string_view token) {
    const std::string_view severity =
        strip_prefix(token, "Left").value_or(strip_prefix(token, "Right").value_or(token));
    for (const auto& [name, kmh] : graded_kmh) {
        if (severity == name) return kmh / kmh_per_mps;
    }
    return (token.starts_with("KinksStarting") ? chain_kmh : flat_corner_kmh) / kmh_per_mps;
}

SpeedProfile speed_profile(double start, double finish, std::span<const SpeedLimit> limits) {
    const size_t last = floor_to<size_t>(finish - start);
    std::vector<double> speeds(last + 1, top_speed_kmh / kmh_per_mps);
    for (const SpeedLimit& limit : limits) {
        const size_t end = std::min(floor_to<size_t>(limit.to - start), last);
        for (size_t i = floor_to<size_t>(limit.from - start); i <= end; ++i) speeds[i] = min_of(speeds[i], limit.speed);
    }
    for (size_t i = 1; i <= last; ++i) {
        speeds[i] = min_of(speeds[i], speed_a_metre_later(speeds[i - 1], acceleration_mps2));
    }
    // Must run from the finish back: before a corner at 12.5 m/s, the metre ahead of it may hold
    // at most about 12.97.
    for (size_t i = last; i-- > 0;) speeds[i] = min_of(speeds[i], speed_a_metre_later(speeds[i + 1], braking_mps2));
    return {start, std::move(speeds)};
}

}  // namespace marl::stage
