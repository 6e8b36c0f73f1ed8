/*
 * Fills the destination block by block, up to 256 KiB at a time, from a stream of compressed
 * blocks. A block is either raw bytes or a quantum, which is one repeated byte or a series of
 * sub-chunks of up to 128 KiB, LZ or entropy coded. Output sizes come from the destination, not
 * from the stream. The steps take their bytes off the front of one shared `Input`, so they must
 * run in stream order, and what one leaves is where the next begins.
 */
#include "oarfish/decompress.hpp"

#include <algorithm>

#include "oarfish/entropy/array.hpp"
#include "oarfish/lz/sub_chunk.hpp"

namespace oarfish {
namespace {

constexpr size_t max_block_size = 0x40000;
constexpr size_t max_sub_chunk_size = 0x20000;
constexpr size_t quantum_size_mask = 0x3FFFF;
constexpr size_t fill_quantum = 0x07FFFF;

// `mode_count` is compared with the mode before `decode` is called, so a decoder receives only
// modes below it.
struct Codec {
    Decoded<> (*decode)(Input payload, const SubChunk& sub_chunk);
    unsigned mode_count;
    const char* invalid_mode;
};

struct BlockHeader {
    Codec codec;
    bool stored;
    bool resets_window;
};

Decoded<Codec> find_codec(unsigned id) {
    switch (id) {
        case 6: return Codec{decode_kraken, 2, "kraken: invalid mode"};
        case 10: return Codec{decode_mermaid, 2, "mermaid: invalid mode"};
        case 12: return Codec{decode_leviathan, 6, "leviathan: invalid mode"};
        case 5:
        case 11: return unsupported("LZNA and BitKnit codecs");
        default: return corrupt("unknown codec id");
    }
}

// The low six bits of the first byte are fixed, bit 6 means stored and bit 7 resets the window:
// 0x8C is a coded block that starts a new window. Once its top bit is known to be clear, the whole
// second byte is the codec's id.
Decoded<BlockHeader> read_block_header(Input& source) {
    MARL_TRY(const Input header, take(source, 2));
    if ((header[0] & 0x3F) != 0x0C) return corrupt("bad block header");
    if (header[1] & 0x80) return unsupported("checksummed blocks");
    MARL_TRY(const Codec codec, find_codec(header[1]));
    return BlockHeader{codec, (header[0] & 0x40) != 0, (header[0] & 0x80) != 0};
}

Decoded<> copy_stored(Input& source, Output output) {
    MARL_TRY(const Input bytes, take(source, output.size()));
    copy_into(bytes, output.data());
    return {};
}

// The header holds the payload size in bits 0 to 18 and the mode in bits 19 to 22; bit 23 is the
// flag that led here. 0x880100 is thus mode 1 with 256 bytes.
Decoded<> decode_lz_sub_chunk(Input& quantum, const Codec& codec, Output output, const uint8_t* window) {
    MARL_TRY(const size_t header, take_big_endian(quantum, 3));
    MARL_TRY(Input payload, take(quantum, header & 0x7FFFF));
    const auto mode = static_cast<unsigned>(header >> 19 & 15);
    // A payload as long as its output is raw, which is allowed in mode 0 only; a longer one is
    // refused.
    if (payload.size() >= output.size()) {
        if (mode != 0 || payload.size() != output.size()) return corrupt("bad sub-chunk header");
        return copy_stored(payload, output);
    }
    if (mode >= codec.mode_count) return corrupt(codec.invalid_mode);

    // An empty window has nothing for the initial distance to refer to, so its first bytes come raw.
    const size_t prefix = output.data() == window ? initial_distance : 0;
    if (output.size() < prefix) return corrupt("sub-chunk too short for its eight raw bytes");
    MARL_TRY(copy_stored(payload, output.first(prefix)));
    return codec.decode(payload, {window, output.data(), output.data() + prefix, output.data() + output.size(), mode});
}

Decoded<> decode_entropy_sub_chunk(Input& quantum, Output output) {
    MARL_TRY(const EntropyArray array, decode_entropy_array(quantum, output.size()));
    if (array.size() != output.size()) return corrupt("entropy sub-chunk has the wrong size");
    copy_into(array.bytes(), output.data());
    return {};
}

Decoded<> decode_quantum(Input& source, const Codec& codec, Output output, const uint8_t* window) {
    MARL_TRY(const size_t header, take_big_endian(source, 3));
    // A size field with all its bits set announces a fill rather than a size: one byte follows and
    // is repeated over the block.
    if ((header & quantum_size_mask) == quantum_size_mask) {
        if (header != fill_quantum) return corrupt("bad quantum header");
        MARL_TRY(const Input fill, take(source, 1));
        std::ranges::fill(output, fill[0]);
        return {};
    }

    // Sizes are stored less one, so a field of 0 means one byte.
    MARL_TRY(Input quantum, take(source, (header & quantum_size_mask) + 1));
    for (size_t at = 0; at < output.size(); at += max_sub_chunk_size) {
        // Also guards the look at `quantum[0]` below. That byte is not consumed there, because it
        // belongs to the header that the chosen decoder reads.
        if (quantum.size() < 4) return truncated();
        const Output part = output.subspan(at, std::min(output.size() - at, max_sub_chunk_size));
        MARL_TRY(quantum[0] & 0x80 ? decode_lz_sub_chunk(quantum, codec, part, window)
                                   : decode_entropy_sub_chunk(quantum, part));
    }
    if (!quantum.empty()) return corrupt("quantum payload not exactly consumed");
    return {};
}

}  // namespace

Decoded<size_t> decompress(std::span<const uint8_t> source, std::span<uint8_t> destination) {
    Input rest = source;
    const uint8_t* window = destination.data();
    for (size_t at = 0; at < destination.size(); at += max_block_size) {
        const Output block = destination.subspan(at, std::min(destination.size() - at, max_block_size));
        MARL_TRY(const BlockHeader header, read_block_header(rest));
        // The new start holds for the blocks that follow too, until another reset.
        if (header.resets_window) window = block.data();
        MARL_TRY(header.stored ? copy_stored(rest, block) : decode_quantum(rest, header.codec, block, window));
    }
    // Source bytes left over are not an error. An empty destination reads nothing and gives 0.
    return source.size() - rest.size();
}

}  // namespace oarfish
