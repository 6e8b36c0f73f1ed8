#pragma once

// Vegetation has no seed: each draw is a hash of a place and of a salt that names its purpose, so the same route gives
// the same plants, in whatever order and on however many threads they are placed. All give numbers in [0, 1).

#include <cstdint>

#include "marl-base/math.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

inline constexpr uint64_t golden_gamma = 0x9E3779B97F4A7C15;

[[nodiscard]] constexpr uint64_t lattice_key(uint64_t column, uint64_t row) {
    return (column * golden_gamma) ^ (row * 0xC2B2AE3D27D4EB4F);
}

[[nodiscard]] constexpr double fold_to_unit(uint64_t bits, int shift) {
    return static_cast<double>((bits >> 11) ^ (bits >> shift)) * 0x1p-53;
}

/// By the position in decimetres.
[[nodiscard]] inline double tree_hash(Vec2 position, uint64_t salt) {
    const auto decimetres = [](double metres) { return static_cast<uint64_t>(round_to<int64_t>(10 * metres)); };
    const uint64_t key = lattice_key(decimetres(position.x), decimetres(position.y));
    return fold_to_unit((key ^ (key >> 33) ^ salt) * 0xFF51AFD7ED558CCD, 44);
}

[[nodiscard]] constexpr double unit_hash(uint64_t key, uint64_t salt) {
    key ^= salt;
    return fold_to_unit((key ^ (key >> 31)) * 0xBF58476D1CE4E5B9, 40);
}

/// By the cell of a raster.
[[nodiscard]] constexpr double treeline_hash(uint64_t column, uint64_t row, uint64_t salt) {
    const uint64_t key = lattice_key(column, row);
    const uint64_t mixed = (key ^ (key >> 30) ^ salt) * 0xBF58476D1CE4E5B9;
    return fold_to_unit((mixed ^ (mixed >> 27)) * 0x94D049BB133111EB, 42);
}

}  // namespace marl::stage
