#pragma once

#include "oarfish/input.hpp"

namespace oarfish {

/// Run-length coding: literals are read from the front of the body and commands from its back, until the two meet.
/// The front of the body may itself be an entropy-coded array.
[[nodiscard]] Decoded<> decode_rle_array(Input payload, Output output, int depth);

}  // namespace oarfish
