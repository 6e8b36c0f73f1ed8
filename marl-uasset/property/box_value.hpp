/*
 * Turns two corner vectors into a box's JSON object, with the validity flag fixed at true.
 */
#pragma once

#include "marl-uasset/property/value.hpp"

namespace marl::uasset {

/// {"Min", "Max", "IsValid"}
[[nodiscard]] inline Json box_value(Vec3 min, Vec3 max) {
    return Json::object({{"Min", vector_to_json(min)}, {"Max", vector_to_json(max)}, {"IsValid", true}});
}

}  // namespace marl::uasset
