#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace marl {

static_assert(std::endian::native == std::endian::little, "every format read here is little-endian");

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

[[nodiscard]] inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

[[nodiscard]] inline std::string_view as_text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

[[nodiscard]] inline Bytes to_bytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

/// The memory of an array of numbers, which is also its little-endian form.
template <class Array>
[[nodiscard]] ByteView raw_bytes(const Array& values) {
    return {reinterpret_cast<const uint8_t*>(std::data(values)), std::size(values) * sizeof(*std::data(values))};
}

/// The little-endian value at `at`, which need not be aligned. Unchecked: outside input goes through `Cursor`.
template <class T>
[[nodiscard]] T load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

/// Overwrites the bytes at `at` with a little-endian value, as in `store<uint32_t>(&out[4], size)`. Unchecked.
template <class T>
void store(uint8_t* at, std::type_identity_t<T> value) {
    std::memcpy(at, &value, sizeof value);
}

/// Whether [offset, offset + length) lies within `size` bytes, without overflowing.
[[nodiscard]] constexpr bool fits_in(uint64_t offset, uint64_t length, uint64_t size) {
    return offset <= size && length <= size - offset;
}

}  // namespace marl
