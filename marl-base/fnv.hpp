#pragma once

#include "marl-base/bytes.hpp"

namespace marl {

inline constexpr uint64_t fnv1a_basis = 0xCBF29CE484222325;

/// 64-bit FNV-1a. Pass an earlier result as `hash` to go on from it.
[[nodiscard]] constexpr uint64_t fnv1a(ByteView bytes, uint64_t hash = fnv1a_basis) {
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001B3;
    return hash;
}

[[nodiscard]] inline uint64_t fnv1a(std::string_view text, uint64_t hash = fnv1a_basis) {
    return fnv1a(as_bytes(text), hash);
}

}  // namespace marl
