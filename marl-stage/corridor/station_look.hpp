#pragma once

#include <cstdint>

// How a road's look varies along it. These are hashes of their argument: the same road always looks the same.

namespace marl::stage {

/// 118 to 152, constant over each 6 m.
[[nodiscard]] uint8_t road_shade(double s);

/// 0 to 238. One level for each 40 m, blended into the next over the last few metres.
[[nodiscard]] uint8_t road_wear(double s);

/// 6 for two stations in five, else 0.
[[nodiscard]] double road_colour_scale(uint64_t station_number);

}  // namespace marl::stage
