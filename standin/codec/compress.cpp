/*
 * Compresses data block by block, with a fallback to plain bytes at two levels. compress opens a
 * window with its own MatchFinder, put_block writes the block header, and put_sub_chunk hands each
 * half of a block to the encoder of the chosen format. The finder remembers what it has passed, so
 * blocks and sub-chunks must be visited in order.
 */
#include "standin/codec/compress.hpp"

#include <algorithm>
#include <array>

#include "standin/codec/sub_chunks.hpp"

namespace standin::codec {
namespace {

constexpr size_t block_size = 0x40000;
constexpr size_t sub_chunk_size = 0x20000;
constexpr size_t raw_prefix_size = 8;

void put_sub_chunk(Bytes& out, MatchFinder& finder, size_t first, size_t end, const Options& options) {
    const ByteView plain = finder.plain().subspan(first, end - first);
    // The long header keeps the top bit clear; set, it marks a sub-chunk with matches, as written
    // below.
    if (options.entropy_only) return put_array(out, plain, options.coding, HeaderForm::Long);

    // The window's first bytes are copied raw, since a match needs a distance of at least 8 and
    // parse must start at 8 or later.
    const size_t prefix = first == 0 ? std::min(raw_prefix_size, plain.size()) : 0;
    Bytes payload(plain.begin(), plain.begin() + static_cast<ptrdiff_t>(prefix));
    const Extent extent{first, first + prefix, end};
    switch (options.format) {
        case Format::Kraken: put_kraken(payload, finder, extent, options); break;
        case Format::Mermaid: put_mermaid(payload, finder, extent, options); break;
        case Format::Leviathan: put_leviathan(payload, finder, extent, options); break;
    }
    const bool shrinks = payload.size() < plain.size();
    // A size equal to that of the plain data tells the reader that the sub-chunk is stored.
    put_big_endian(out, 0x800000 | (shrinks ? options.literal_mode << 19 | payload.size() : plain.size()), 3);
    put_bytes(out, shrinks ? payload : plain);
}

void put_block(Bytes& out, MatchFinder& finder, size_t first, const Options& options) {
    const size_t end = std::min(first + block_size, finder.plain().size());
    const ByteView plain = finder.plain().subspan(first, end - first);
    // 0x8000 marks the start of a window, before which no match can reach. With independent blocks
    // each block has it.
    const unsigned header = (first == 0 ? 0x8C00 : 0x0C00) | static_cast<unsigned>(options.format);
    // A block of one repeated byte becomes a fixed marker with that byte lowest, without passing
    // through the finder.
    if (std::ranges::all_of(plain, [&](uint8_t byte) { return byte == plain[0]; })) {
        put_big_endian(out, header, 2);
        put_big_endian(out, 0x07FFFF00 | plain[0], 4);
        return;
    }

    Bytes quantum;
    for (size_t at = first; at < end; at += sub_chunk_size) {
        put_sub_chunk(quantum, finder, at, std::min(at + sub_chunk_size, end), options);
    }
    const bool shrinks = quantum.size() < plain.size();
    // 0x4000 marks a stored block, which has no size field.
    put_big_endian(out, header | (shrinks ? 0 : 0x4000), 2);
    if (shrinks) put_big_endian(out, quantum.size() - 1, 3);
    put_bytes(out, shrinks ? quantum : plain);
}

}  // namespace

Bytes compress(ByteView plain, const Options& options) {
    Bytes out;
    while (!plain.empty()) {
        const ByteView window = options.independent_blocks ? plain.first(std::min(block_size, plain.size())) : plain;
        MatchFinder finder(window);
        for (size_t at = 0; at < window.size(); at += block_size) put_block(out, finder, at, options);
        plain = plain.subspan(window.size());
    }
    return out;
}

Options varied_options(size_t turn) {
    constexpr std::array formats{Format::Kraken, Format::Mermaid, Format::Leviathan};
    constexpr std::array scales{0U, 1U, 4U, 0U, 128U};
    const Format format = formats[turn % formats.size()];
    const size_t round = turn / formats.size();
    // Both counts divide the 12 codings, so without the slip below a coding would meet only some
    // of the modes. Turn 37 is Mermaid in round 12, with mode 0, DenseHuffman and scale 4.
    const size_t mode_count = format == Format::Leviathan ? 6 : 2;
    // The coding slips by one at each of its cycles, so that it meets every mode.
    return {.format = format,
            .literal_mode = static_cast<unsigned>(round % mode_count),
            .coding = static_cast<Coding>((round + round / coding_count + 1) % coding_count),
            .offset_scale = scales[round % scales.size()],
            .command_lanes = round % 7 < 3};
}

}  // namespace standin::codec
