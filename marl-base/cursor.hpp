#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"

namespace marl {

/// A name as packages store it: an entry of a name map, and a number that adds the suffix "_{number - 1}".
struct MappedName {
    uint32_t index = 0;
    uint32_t number = 0;

    auto operator<=>(const MappedName&) const = default;
};

/// Checked little-endian reads from borrowed bytes. `what` labels the field in the error.
/// A failed fixed-size read leaves `pos` where it was.
struct Cursor {
    ByteView data;
    size_t pos = 0;

    [[nodiscard]] size_t remaining() const { return pos < data.size() ? data.size() - pos : 0; }
    [[nodiscard]] ByteView rest() const { return data.last(remaining()); }

    template <class T>
    [[nodiscard]] Result<T> read(std::string_view what) {
        if (remaining() < sizeof(T)) return truncated(what, pos, sizeof(T), remaining());
        pos += sizeof(T);
        return load<T>(data.data() + pos - sizeof(T));
    }

    [[nodiscard]] Result<uint8_t> read_u8(std::string_view what) { return read<uint8_t>(what); }
    [[nodiscard]] Result<int8_t> read_i8(std::string_view what) { return read<int8_t>(what); }
    [[nodiscard]] Result<uint16_t> read_u16(std::string_view what) { return read<uint16_t>(what); }
    [[nodiscard]] Result<uint32_t> read_u32(std::string_view what) { return read<uint32_t>(what); }
    [[nodiscard]] Result<int32_t> read_i32(std::string_view what) { return read<int32_t>(what); }
    [[nodiscard]] Result<uint64_t> read_u64(std::string_view what) { return read<uint64_t>(what); }
    [[nodiscard]] Result<int64_t> read_i64(std::string_view what) { return read<int64_t>(what); }
    [[nodiscard]] Result<float> read_f32(std::string_view what) { return read<float>(what); }
    [[nodiscard]] Result<double> read_f64(std::string_view what) { return read<double>(what); }

    /// The next `size` bytes, borrowed.
    [[nodiscard]] Result<ByteView> take(size_t size, std::string_view what);
    [[nodiscard]] Result<> skip(size_t size, std::string_view what);

    /// The signed length of an array, refused when that many elements cannot fit in the bytes left.
    [[nodiscard]] Result<size_t> read_count(size_t element_size, std::string_view what);

    /// The engine's length-prefixed string, 8-bit or UTF-16, as UTF-8.
    [[nodiscard]] Result<std::string> read_fstring(std::string_view what);

    [[nodiscard]] Result<MappedName> read_mapped_name();
};

}  // namespace marl
