/*
 * Decodes counts, strings and names on top of the cursor's checked reads. Every variable-size read
 * goes through `take`, which compares with the bytes left before it moves. A failure after the
 * length prefix leaves the cursor past that prefix.
 */
#include "marl-base/cursor.hpp"

#include "marl-base/text.hpp"

namespace marl {

Result<ByteView> Cursor::take(size_t size, std::string_view what) {
    if (remaining() < size) return truncated(what, pos, size, remaining());
    const ByteView bytes = rest().first(size);
    pos += size;
    return bytes;
}

Result<> Cursor::skip(size_t size, std::string_view what) {
    MARL_TRY(take(size, what));
    return {};
}

Result<size_t> Cursor::read_count(size_t element_size, std::string_view what) {
    MARL_TRY(const int32_t count, read_i32(what));
    if (count < 0) return invalid(what, "compteur négatif {}", count);
    // Divides rather than multiplies, so nothing overflows: with 19 bytes left, 5 elements of 4
    // bytes exceed 19 / 4 = 4. A size of 0 skips the test.
    if (element_size > 0 && static_cast<size_t>(count) > remaining() / element_size) {
        return invalid(what, "compteur {} plus grand que les données", count);
    }
    return static_cast<size_t>(count);
}

Result<std::string> Cursor::read_fstring(std::string_view what) {
    MARL_TRY(const int32_t length, read_i32(what));
    // This value has no positive counterpart in 32 bits, so it cannot be negated below.
    if (length == INT32_MIN) return invalid(what, "longueur i32::MIN");
    if (length >= 0) {
        MARL_TRY(const ByteView bytes, take(static_cast<size_t>(length), what));
        std::string_view text = as_text(bytes);
        if (text.ends_with('\0')) text.remove_suffix(1);
        return utf8_lossy(text);
    }
    std::u16string units;
    // A negative length counts UTF-16 units: -3 takes 6 bytes. At least one unit is therefore
    // present for `back`.
    MARL_TRY(const ByteView bytes, take(2 * static_cast<size_t>(-length), what));
    for (size_t at = 0; at < bytes.size(); at += 2) units += load<char16_t>(&bytes[at]);
    if (units.back() == 0) units.pop_back();
    return from_utf16(units);
}

Result<MappedName> Cursor::read_mapped_name() {
    constexpr uint32_t index_bits = 0x3FFFFFFF;  // the two top bits tell which name map
    MARL_TRY(const uint32_t index, read_u32("mapped name"));
    MARL_TRY(const uint32_t number, read_u32("mapped name number"));
    return MappedName{index & index_bits, number};
}

}  // namespace marl
