#pragma once

#include "marl-base/bytes.hpp"

// Unsigned integers of any size from 1 to 8 bytes, in either byte order.

namespace marl {

[[nodiscard]] constexpr uint64_t big_endian_value(ByteView bytes) {
    uint64_t value = 0;
    for (const uint8_t byte : bytes) value = value << 8 | byte;
    return value;
}

[[nodiscard]] constexpr uint64_t little_endian_value(ByteView bytes) {
    uint64_t value = 0;
    for (size_t i = 0; i < bytes.size(); ++i) value |= uint64_t{bytes[i]} << (8 * i);
    return value;
}

/// These append the low `size` bytes of `value`.
inline void put_big_endian(Bytes& out, uint64_t value, size_t size) {
    while (size-- > 0) out.push_back(static_cast<uint8_t>(value >> (8 * size)));
}

inline void put_little_endian(Bytes& out, uint64_t value, size_t size) {
    for (; size > 0; --size, value >>= 8) out.push_back(static_cast<uint8_t>(value));
}

}  // namespace marl
