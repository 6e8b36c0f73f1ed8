/*
 * Turns offset codes and length codes into full values, with extra bits from one run of bytes that
 * is read from both ends. `decode_offset_length_streams` takes the count of long lengths from the
 * back, then the offsets and after them the long lengths, alternating between front and back. Each
 * read starts where its side left off, so this order is fixed.
 */
#include "oarfish/lz/offsets.hpp"

#include <cstring>

#include "oarfish/bits.hpp"

namespace oarfish {
namespace {

constexpr unsigned max_long_lengths = 512;
constexpr uint8_t long_length_code = 255;
constexpr uint32_t min_listed_length = 3;

/// Values come from the two ends of the same bytes in turn.
struct Streams {
    MsbReader forward;
    BackwardMsbReader backward;
};

template <bool scaled, class Reader>
[[gnu::always_inline]] inline Decoded<size_t> read_offset(Reader& reader, const OffsetCodes& offsets, size_t i) {
    const unsigned code = offsets.codes.bytes()[i];
    if constexpr (scaled) {
        if (code > 0xD7) return corrupt("scaled offset: too many bits");
        const unsigned bits = code >> 3;
        // Code 0x0A has 1 extra bit below a top of 10: with that bit set, the offset is (10 << 1 |
        // 1) - 8 = 13 before scaling.
        size_t offset = ((size_t{code % 8 + 8} << bits) | reader.read(bits)) - 8;
        if (offsets.scale > 1) offset = offset * offsets.scale + offsets.extras.bytes()[i];
        if (offset == 0) return corrupt("scaled offset: zero distance");
        return offset;
    } else if (code < 0xF0) [[likely]] {
        const unsigned bits = code / 16 + 4;
        // Codes 0x00 to 0x0F reach 8 to 263, and those from 0x10 start at 264, so the ranges join
        // up.
        return (size_t{16} << bits) + 16 * reader.read(bits) + code % 16 - 248;
    } else {
        const unsigned bits = code - 0xF0 + 16;
        return (size_t{1} << bits) + reader.read(bits) + 0x7EFF00;
    }
}

template <bool scaled>
Decoded<> read_offsets(Streams& streams, const OffsetCodes& codes, std::span<size_t> offsets) {
    // Local copies stay in registers; the stores below could alias the originals.
    auto [forward, backward] = streams;
    size_t i = 0;
    for (; i + 1 < offsets.size(); i += 2) {
        MARL_TRY(offsets[i], read_offset<scaled>(forward, codes, i));
        MARL_TRY(offsets[i + 1], read_offset<scaled>(backward, codes, i + 1));
    }
    if (i < offsets.size()) {
        MARL_TRY(offsets[i], read_offset<scaled>(forward, codes, i));
    }
    // The long lengths are read on from where the offsets ended on both sides.
    streams = {forward, backward};
    return {};
}

Decoded<unsigned> read_long_length_count(BackwardMsbReader& reader) {
    const unsigned zeros = reader.leading_zeros();
    if (zeros == 32) return corrupt("long-length count");
    reader.skip(zeros);
    // The bits 1, 010 and 011 mean 0, 1 and 2: n zeros, then n + 1 bits that start with a one,
    // less 1.
    const unsigned count = reader.read(zeros + 1) - 1;
    if (count > max_long_lengths) return corrupt("too many long lengths");
    return count;
}

template <class Reader>
Decoded<uint32_t> read_long_length(Reader& reader) {
    const unsigned zeros = reader.leading_zeros();
    if (zeros == 32) return corrupt("long length code");
    if (zeros > 12) return corrupt("long length code too long");
    reader.skip(zeros);
    // Without leading zeros, 7 bits give 64 to 127, which is 0 to 63 after the subtraction.
    return reader.read(zeros + 7) - 64;
}

/// Most codes are the length itself: they are all widened in a loop without a test, and the few long ones found
/// afterwards by a byte search.
Decoded<> expand_lengths(Input codes, std::span<const uint32_t> long_lengths, std::span<uint32_t> lengths) {
    for (size_t i = 0; i < codes.size(); ++i) lengths[i] = codes[i] + min_listed_length;
    size_t used = 0;
    const uint8_t* const end = codes.data() + codes.size();
    for (const uint8_t* at = codes.data(); at != end; ++at) {
        at = static_cast<const uint8_t*>(std::memchr(at, long_length_code, static_cast<size_t>(end - at)));
        if (at == nullptr) break;
        if (used == long_lengths.size()) return corrupt("long lengths exhausted");
        // Adds to the 255 + 3 = 258 that the first loop stored, so a long length of 5 gives 263.
        lengths[static_cast<size_t>(at - codes.data())] += long_lengths[used++];
    }
    if (used != long_lengths.size()) return corrupt("unused long lengths");
    return {};
}

}  // namespace

Decoded<unsigned> read_offset_scale(Input& payload) {
    if (payload.empty()) return truncated();
    if (payload[0] < 0x80) return 0U;
    // A byte of 0x80 means 1 and 0x83 means 4. A byte below 0x80 was left unread above, as it
    // belongs to the array that follows, and its scale of 0 selects the unscaled codes.
    const unsigned scale = payload[0] - 127U;
    payload = payload.subspan(1);
    return scale;
}

Decoded<OffsetsAndLengths> decode_offset_length_streams(Input bytes, const OffsetCodes& offsets, Input length_codes) {
    if (bytes.empty()) return truncated();
    Streams streams{MsbReader(bytes), BackwardMsbReader(bytes)};
    MARL_TRY(const unsigned long_count, read_long_length_count(streams.backward));

    OffsetsAndLengths lists{PaddedList<size_t>(offsets.codes.size()), PaddedList<uint32_t>(length_codes.size())};
    MARL_TRY(offsets.scale == 0 ? read_offsets<false>(streams, offsets, lists.offsets.values())
                                : read_offsets<true>(streams, offsets, lists.offsets.values()));

    std::array<uint32_t, max_long_lengths> long_lengths;
    for (unsigned i = 0; i < long_count; ++i) {
        MARL_TRY(long_lengths[i], i % 2 == 0 ? read_long_length(streams.forward) : read_long_length(streams.backward));
    }
    // The bit reads give bare numbers and report no overrun here, so two sides that overlap, or
    // that leave bytes between them, are caught by this sum.
    if (streams.forward.bytes_consumed() + streams.backward.bytes_consumed() != bytes.size()) {
        return corrupt("offset/length bit streams not exactly consumed");
    }
    MARL_TRY(expand_lengths(length_codes, {long_lengths.data(), long_count}, lists.lengths.values()));
    return lists;
}

}  // namespace oarfish
