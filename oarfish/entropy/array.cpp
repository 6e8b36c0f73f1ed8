/*
 * Decodes the array at the front of a source and moves the source past it. Bits 4 to 6 of the
 * first byte select the encoding, and the header gives the payload and decoded sizes, tested
 * before a buffer is allocated. A stored array comes back as a view of the source, so those bytes
 * must outlive it; the others are decoded into a buffer of their own. Concatenated arrays re-enter
 * `decode_entropy_array` with a greater depth, which bounds the recursion.
 */
#include "oarfish/entropy/array.hpp"

#include "oarfish/entropy/huffman.hpp"
#include "oarfish/entropy/rle.hpp"
#include "oarfish/entropy/sliced.hpp"
#include "oarfish/entropy/tans.hpp"

namespace oarfish {
namespace {

constexpr int max_depth = 24;

// The order is part of the format: the three-bit type in the header is cast straight to this enum.
enum class Encoding { Stored, Tans, Huffman, Rle, SplitHuffman, Concatenated };

struct Sizes {
    size_t payload = 0;
    size_t decoded = 0;
};

// The short form has a 12-bit size in two bytes: 0x80 0x05 is five bytes. The long form reads
// three bytes, of which only 18 bits may be used. The source must not be empty.
Decoded<Sizes> read_stored_header(Input& source) {
    const bool is_short = source[0] & 0x80;
    MARL_TRY(const size_t header, take_big_endian(source, is_short ? 2 : 3));
    const size_t size = is_short ? header & 0xFFF : header;
    if (size > 0x3FFFF) return corrupt("stored array: size field has high bits");
    return Sizes{size, size};
}

// The short form stores how far the decoded size exceeds the payload, less one: a payload of 100
// and a field of 19 give 120. It is therefore larger by construction, while the long form stores
// both sizes and has to compare them.
Decoded<Sizes> read_coded_header(Input& source) {
    if (source[0] & 0x80) {
        MARL_TRY(const size_t header, take_big_endian(source, 3));
        const size_t payload = header & 0x3FF;
        return Sizes{payload, payload + (header >> 10 & 0x3FF) + 1};
    }
    MARL_TRY(const size_t header, take_big_endian(source, 5));
    const Sizes sizes{header & 0x3FFFF, (header >> 18 & 0x3FFFF) + 1};
    if (sizes.payload >= sizes.decoded) return corrupt("array: source size not below decoded size");
    return sizes;
}

Decoded<> decode_as_sliced_container(Input payload, Output output, int depth) {
    EntropyArray whole;
    MARL_TRY(decode_sliced_container(payload, {&whole, 1}, output.size(), depth));
    if (!payload.empty() || whole.size() != output.size()) return corrupt("sliced container: size mismatch");
    copy_into(whole.bytes(), output.data());
    return {};
}

Decoded<> decode_concatenated_array(Input payload, Output output, int depth) {
    if (payload.empty()) return truncated();
    const int count = payload[0] & 0x7F;
    if (count < 2 || payload.size() < 6) return corrupt("concatenated array: count or size too small");
    // The first byte is still in `payload` here, whereas the plain form below drops it before
    // reading its pieces.
    if (payload[0] & 0x80) return decode_as_sliced_container(payload, output, depth);

    payload = payload.subspan(1);
    for (int i = 0; i < count; ++i) {
        // The limit is the room left in `output`, so the copy below cannot overrun it.
        MARL_TRY(const EntropyArray piece, decode_entropy_array(payload, output.size(), depth + 1));
        copy_into(piece.bytes(), output.data());
        output = output.subspan(piece.size());
    }
    if (!output.empty() || !payload.empty()) return corrupt("concatenated array: size mismatch");
    return {};
}

// The default serves both Huffman forms. Stored arrays have already been returned by
// `decode_entropy_array`.
Decoded<> decode_payload(Encoding encoding, Input payload, Output output, int depth) {
    switch (encoding) {
        case Encoding::Tans: return decode_tans_array(payload, output);
        case Encoding::Rle: return decode_rle_array(payload, output, depth);
        case Encoding::Concatenated: return decode_concatenated_array(payload, output, depth);
        default: return decode_huffman_array(payload, output, encoding == Encoding::SplitHuffman);
    }
}

}  // namespace

Decoded<EntropyArray> decode_entropy_array(Input& source, size_t limit, int depth) {
    if (depth > max_depth) return corrupt("arrays nested too deeply");
    if (source.empty()) return truncated();
    const auto encoding = static_cast<Encoding>(source[0] >> 4 & 7);
    if (encoding > Encoding::Concatenated) return corrupt("invalid array type");

    const bool is_stored = encoding == Encoding::Stored;
    MARL_TRY(const Sizes sizes, is_stored ? read_stored_header(source) : read_coded_header(source));
    if (sizes.decoded > limit) return corrupt("array larger than its limit");
    MARL_TRY(const Input payload, take(source, sizes.payload));
    if (is_stored) return EntropyArray(payload);

    EntropyArray array;
    MARL_TRY(decode_payload(encoding, payload, array.allocate(sizes.decoded), depth));
    return array;
}

}  // namespace oarfish
