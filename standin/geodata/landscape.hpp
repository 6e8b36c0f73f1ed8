#pragma once

#include <cstdint>

#include "marl-base/vec.hpp"

// An invented valley in the French Alps, running west to east, as nature made it. Positions are metres east and north
// of a point on its floor.

namespace standin::valley {

using namespace marl;

struct Place {
    double lat = 0;
    double lon = 0;
};

[[nodiscard]] Place place_of(Vec2 point);
[[nodiscard]] Vec2 point_of(Place place);

/// A number in [0, 1) that depends only on its arguments.
[[nodiscard]] double scatter(int64_t i, int64_t j, uint64_t salt);

/// Smooth noise in [−1, 1], with features about `size_m` across.
[[nodiscard]] double noise(Vec2 point, double size_m, uint64_t salt);

/// The broad shape of the valley, which roads follow.
[[nodiscard]] double hillside_height(Vec2 point);

/// What roads cross rather than follow: negative in the river's gorge, positive on the rock spur.
[[nodiscard]] double obstacle_height(Vec2 point);

/// Both, and the roughness of the ground.
[[nodiscard]] double natural_height(Vec2 point);

[[nodiscard]] bool in_river(Vec2 point);

/// False on water, in one block that the road crosses, and beyond a few kilometres.
[[nodiscard]] bool has_lidar(Vec2 point);

/// False over the Atlantic, where no layer has data.
[[nodiscard]] bool on_land(Vec2 point);

}  // namespace standin::valley
