#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "marl-base/byte_order.hpp"
#include "marl-base/result.hpp"
#include "oarfish/error.hpp"

namespace oarfish {

/// Compressed bytes. A function that takes an `Input&` removes from its front what it has read.
using Input = std::span<const uint8_t>;

/// Room for decoded bytes, which a decoder fills entirely.
using Output = std::span<uint8_t>;

/// Copies `bytes` to `to`, which has room for them, and returns the end of the copy. Generic copies compile to a
/// byte loop for some pairs of iterators, which costs several times a block move.
inline uint8_t* copy_into(Input bytes, uint8_t* to) {
    if (!bytes.empty()) std::memmove(to, bytes.data(), bytes.size());
    return to + bytes.size();
}

[[nodiscard]] inline Decoded<Input> take(Input& input, size_t size) {
    if (size > input.size()) return truncated();
    const Input taken = input.first(size);
    input = input.subspan(size);
    return taken;
}

[[nodiscard]] inline Decoded<size_t> take_big_endian(Input& input, size_t size) {
    MARL_TRY(const Input bytes, take(input, size));
    return marl::big_endian_value(bytes);
}

[[nodiscard]] inline Decoded<size_t> take_little_endian(Input& input, size_t size) {
    MARL_TRY(const Input bytes, take(input, size));
    return marl::little_endian_value(bytes);
}

}  // namespace oarfish
