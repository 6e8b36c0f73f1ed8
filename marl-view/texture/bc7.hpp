#pragma once

#include <array>
#include <cstdint>

namespace marl::view {

using Texel = std::array<uint8_t, 4>;       ///< R, G, B, A.
using BlockTexels = std::array<Texel, 16>;  ///< Row by row.

/// Decodes the 16 bytes at `block`. A block of the reserved mode is transparent black.
[[nodiscard]] BlockTexels decode_bc7_block(const uint8_t* block);

}  // namespace marl::view
