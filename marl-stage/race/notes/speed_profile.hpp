#pragma once

// A guess at the car's speed along the stage, in metres a second.

#include <span>
#include <string_view>
#include <vector>

namespace marl::stage {

inline constexpr double kmh_per_mps = 3.6;

/// Between two distances along the main line.
struct SpeedLimit {
    double from = 0;
    double to = 0;
    double speed = 0;
};

struct SpeedProfile {
    double start = 0;
    std::vector<double> speeds;  ///< One a metre from `start` on; never empty.

    /// Beyond either end, the speed there.
    [[nodiscard]] double at(double distance) const;
};

/// The speed at which a corner of that token is taken.
[[nodiscard]] double corner_speed(std::string_view token);

/// As fast as the limits, the engine and the brakes allow.
[[nodiscard]] SpeedProfile speed_profile(double start, double finish, std::span<const SpeedLimit> limits);

}  // namespace marl::stage
