// Scatter without a random source: the same indices always give the same numbers.
#pragma once

#include <cstdint>

namespace marl::retouche {

[[nodiscard]] constexpr uint32_t lowbias32(uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    return value ^ (value >> 16);
}

/// A uniform number in [0, 1) for a lattice point; each `salt` gives an independent one.
[[nodiscard]] constexpr double lattice_uniform(int64_t column, int64_t row, uint32_t salt) {
    const uint32_t row_hash = lowbias32(static_cast<uint32_t>(row) ^ salt);
    return lowbias32((static_cast<uint32_t>(column) * 0x9e3779b1U) ^ row_hash) * 0x1p-32;
}

}  // namespace marl::retouche
