#pragma once

#include <string_view>

#include "marl-base/bytes.hpp"

// Little-endian writers that append to a buffer. Signed values go through the unsigned writer of their size.

namespace marl {

void put_bytes(Bytes& out, ByteView bytes);

inline void put_u8(Bytes& out, uint8_t value) { out.push_back(value); }
void put_u16(Bytes& out, uint16_t value);
void put_u32(Bytes& out, uint32_t value);
void put_u64(Bytes& out, uint64_t value);
void put_f32(Bytes& out, float value);
void put_f64(Bytes& out, double value);

/// The signed 32-bit length of an array.
void put_count(Bytes& out, size_t count);

/// The engine's length-prefixed string: 8-bit when `text` is ASCII, else UTF-16.
void put_fstring(Bytes& out, std::string_view text);

}  // namespace marl
