#pragma once

#include <optional>
#include <span>
#include <vector>

#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {

/// The main line in game centimetres, at even steps of 10 m at most.
[[nodiscard]] std::vector<Vec3> axis_polyline_game(const Axis& axis, const GamePlacement& placement);

/// What the game's menu says of a stage. Metres, but for the lengths.
struct StageStatistics {
    std::vector<double> sectors_km;
    double length_km = 0;
    Vec2 start;
    double start_height = 0;
    double lowest = 0;
    double highest = 0;
    double mean_width = 0;
    double paved_share = 0;  ///< 0 to 1.
};

/// Measures the main line from the first of the `splits` (distances along it) to the last; lengths are multiplied by
/// `scale`. Empty unless the splits span some road and the scale is positive and finite.
[[nodiscard]] std::optional<StageStatistics> stage_statistics(const Axis& axis, std::span<const double> splits,
                                                              double scale);

}  // namespace marl::stage
