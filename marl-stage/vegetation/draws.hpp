/*
 * Turns a position into a repeatable draw, so that the result depends on the place and the salt
 * and not on the order of the calls.
 */
#pragma once

#include <cstdint>

#include "marl-base/math.hpp"
#include "marl-base/vec.hpp"
#include "marl-stage/corridor/hashes.hpp"

namespace marl::stage {

/// A draw in [0, 1) by the position in decimetres.
[[nodiscard]] inline double tree_hash(Vec2 position, uint64_t salt) {
    // Passes through a signed integer because converting a negative double straight to unsigned is
    // undefined: -1.26 m becomes -13, which then wraps.
    const auto decimetres = [](double metres) { return static_cast<uint64_t>(round_to<int64_t>(10 * metres)); };
    const uint64_t key = lattice_key(decimetres(position.x), decimetres(position.y));
    return fold_to_unit((key ^ (key >> 33) ^ salt) * 0xFF51AFD7ED558CCD, 44);
}

}  // namespace marl::stage
