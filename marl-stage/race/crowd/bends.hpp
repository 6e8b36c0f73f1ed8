#pragma once

// Where a car that leaves the road ends up, which is where nobody may stand.

#include <array>
#include <vector>

#include "marl-stage/race/site.hpp"

namespace marl::stage {

/// The main road's shape over the 30 m around a station.
struct RoadBend {
    double turn = 0;  ///< radians, positive to the left
    double radius = 0;

    [[nodiscard]] RoadSide outer_side() const { return std::signbit(turn) ? RoadSide::Left : RoadSide::Right; }
};

/// Below this radius cars are slow enough for the outside to be the best seat.
inline constexpr double crowd_hairpin_radius_m = 30;

/// Somebody farther than this from the main road is not beside it.
inline constexpr double roadside_reach_m = 80;

[[nodiscard]] RoadBend bend_at(const Axis& axis, double station);

/// Whether `side` is the outside of a fast bend that lies up to 80 m before `station` or 10 m after it.
[[nodiscard]] bool fast_bend_runoff(const Axis& axis, double station, RoadSide side);

/// `fast_bend_runoff` every 2.5 m, left then right.
using FastBendMask = std::vector<std::array<bool, 2>>;

[[nodiscard]] FastBendMask fast_bend_mask(const Axis& axis);

/// The mask where the main road passes nearest to `point`; false when it is more than 80 m away.
[[nodiscard]] bool fast_bend_at(const Axis& axis, const FastBendMask& mask, Vec2 point);

/// The radius of the first bend, in the 100 m before `station`, where a car going straight on would cross `point`.
[[nodiscard]] std::optional<double> runoff_line(const Axis& axis, Vec2 point, double station);

}  // namespace marl::stage
