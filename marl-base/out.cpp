/*
 * Appends numbers, counts and strings to a byte buffer. The fixed-size writers copy a value's
 * bytes as they lie in memory, and the count and string writers build on them. A length that does
 * not fit its signed 32-bit field goes to `fatal`.
 */
#include "marl-base/out.hpp"

#include "marl-base/format.hpp"
#include "marl-base/text.hpp"

namespace marl {
namespace {

template <class T>
void put(Bytes& out, T value) {
    put_bytes(out, raw_bytes(std::span(&value, 1)));
}

}  // namespace

void put_bytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

void put_u16(Bytes& out, uint16_t value) { put(out, value); }
void put_u32(Bytes& out, uint32_t value) { put(out, value); }
void put_u64(Bytes& out, uint64_t value) { put(out, value); }
void put_f32(Bytes& out, float value) { put(out, value); }
void put_f64(Bytes& out, double value) { put(out, value); }

void put_count(Bytes& out, size_t count) {
    if (count > INT32_MAX) fatal("TArray de plus de 2^31 éléments");
    put_u32(out, static_cast<uint32_t>(count));
}

void put_fstring(Bytes& out, std::string_view text) {
    if (text.empty()) {
        put_u32(out, 0);
    } else if (is_ascii(text)) {
        // The length includes the closing zero: "abc" writes 4, three bytes and a zero.
        put_count(out, text.size() + 1);
        put_bytes(out, as_bytes(text));
        put_u8(out, 0);
    } else {
        const std::u16string units = to_utf16(text);
        // Refuses INT32_MAX itself as well, which leaves room for the closing zero in the count.
        if (units.size() >= INT32_MAX) fatal("FString trop longue");
        // A negative length marks UTF-16 and counts units, not bytes: "é" is one unit, so -2 is
        // written, as 0xFFFFFFFE.
        put_u32(out, -static_cast<uint32_t>(units.size() + 1));
        put_bytes(out, raw_bytes(units));
        put_u16(out, 0);
    }
}

}  // namespace marl
