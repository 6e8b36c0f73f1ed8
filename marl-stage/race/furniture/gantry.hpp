#pragma once

#include "marl-stage/race/furniture/fit.hpp"

namespace marl::stage {

/// Spans the road at `station` with the narrowest gantry whose two legs fit, or notes why none does.
/// `label` says which it is: "du départ".
void place_gantry(Placing& placing, double station, std::string_view label);

}  // namespace marl::stage
