#pragma once

#include <cstdint>

// What varies across a stage has no seed: each draw is a hash of a place and of a salt that names its purpose. The same
// route always looks the same, in whatever order and on however many threads it is built. Draws lie in [0, 1).

namespace marl::stage {

inline constexpr uint64_t golden_gamma = 0x9E3779B97F4A7C15;

[[nodiscard]] constexpr uint64_t lattice_key(uint64_t column, uint64_t row) {
    return (column * golden_gamma) ^ (row * 0xC2B2AE3D27D4EB4F);
}

[[nodiscard]] constexpr double fold_to_unit(uint64_t bits, int shift) {
    return static_cast<double>((bits >> 11) ^ (bits >> shift)) * 0x1p-53;
}

/// `key` is well spread already: a count times `golden_gamma`, for one.
[[nodiscard]] constexpr double unit_hash(uint64_t key, uint64_t salt) {
    key ^= salt;
    return fold_to_unit((key ^ (key >> 31)) * 0xBF58476D1CE4E5B9, 40);
}

/// By the node of a lattice, or the cell of a raster.
[[nodiscard]] constexpr double lattice_hash(uint64_t column, uint64_t row, uint64_t salt) {
    const uint64_t key = lattice_key(column, row);
    const uint64_t mixed = (key ^ (key >> 30) ^ salt) * 0xBF58476D1CE4E5B9;
    return fold_to_unit((mixed ^ (mixed >> 27)) * 0x94D049BB133111EB, 42);
}

}  // namespace marl::stage
