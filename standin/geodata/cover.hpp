#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "standin/geodata/landscape.hpp"

// What grows in the valley, and how it all looks from the air.

namespace standin::valley {

/// A polygon of the forest map.
struct Stand {
    std::string_view code;
    std::string_view essence;
    std::vector<std::vector<Vec2>> rings;  ///< Closed; the outline, then a clearing if it has one.
};

/// The stands in and around a box, always in the same order.
[[nodiscard]] std::vector<Stand> stands_in(Vec2 south_west, Vec2 north_east);

/// Above the ground; 0 in the open.
[[nodiscard]] double canopy_height(Vec2 point);

[[nodiscard]] std::array<uint8_t, 3> aerial_colour(Vec2 point);

}  // namespace standin::valley
