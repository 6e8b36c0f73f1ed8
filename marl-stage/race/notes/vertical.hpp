#pragma once

// Where the road's profile lifts or compresses the car.

#include <string_view>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/race/notes/speed_profile.hpp"

namespace marl::stage {

struct VerticalEvent {
    std::string_view token;
    double distance = 0;
    double peak = 0;  ///< The largest vertical load, in g, without its sign.
};

/// A Gaussian filter over evenly spaced values, whose ends are repeated. `sigma` counts samples.
[[nodiscard]] std::vector<double> smooth_profile(std::span<const double> values, double sigma);

/// Crests, jumps and dips from the start of `speed` to `finish`. Of two of a kind within 40 m, the stronger is kept.
[[nodiscard]] std::vector<VerticalEvent> vertical_events(const Axis& axis, double finish, const SpeedProfile& speed);

/// Short bumps, apart from those near a crest of `events`. Bumps that follow closely make one event.
[[nodiscard]] std::vector<VerticalEvent> bump_events(const Axis& axis, double finish, const SpeedProfile& speed,
                                                     std::span<const VerticalEvent> events);

}  // namespace marl::stage
