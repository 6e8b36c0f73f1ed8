#pragma once

#include <vector>

#include "marl-stage/corridor/axis.hpp"

namespace marl::stage {

/// The reach of the earthworks at every axis point: 8 m on flat ground, down to 2 m on a steep hillside, but always
/// enough to take up the step between the road's edge and the ground.
[[nodiscard]] std::vector<SideReach> side_reach(const Axis& axis, const FloatGrid& terrain);

}  // namespace marl::stage
