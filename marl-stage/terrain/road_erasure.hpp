#pragma once

#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// The photo with the real road painted out, so that it does not show beside the new one: within 6 m of the main line,
/// what is brighter than the verge takes the verge's colour. Shadows and trees stay.
[[nodiscard]] ByteGrid erase_road_from_photo(const ByteGrid& photo, const Axis& axis);

}  // namespace marl::stage
