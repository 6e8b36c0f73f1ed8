#pragma once

#include "oarfish/input.hpp"

namespace oarfish {

/// Table-based asymmetric numeral systems: five interleaved states fed from both ends of the payload.
[[nodiscard]] Decoded<> decode_tans_array(Input payload, Output output);

}  // namespace oarfish
