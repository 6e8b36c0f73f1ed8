// Kraken and Leviathan, which code offsets and lengths alike.

#include "standin/codec/sub_chunks.hpp"

#include <algorithm>
#include <array>

namespace standin::codec {
namespace {

constexpr size_t first_far_offset = 0x7FFF00;

struct Lists {
    std::vector<size_t> offsets;
    std::vector<size_t> lengths;
};

/// Returns the offset's code.
size_t put_offset(MsbWriter& bits, size_t offset, unsigned scale) {
    // The value is at least 8, so the width cannot go below 0. The code holds the width and the
    // three bits below the leading one. Offset 100 at scale 7 gives 14 + 8 = 22: one extra bit, 0,
    // and code 8 + 3 = 11; the remainder 2 goes to the extras in put_lists.
    if (scale > 0) {
        const size_t value = offset / scale + 8;
        const unsigned width = floor_log2(value) - 3;
        bits.put(value, width);
        return width * 8 + (value >> width) % 8;
    }
    // Far codes start at 240, as the first value is 0x10000 with 16 bits below its leading one.
    // The codes of nearer offsets end at 239.
    if (offset >= first_far_offset) {
        const size_t value = offset - 0x7EFF00;
        bits.put(value, floor_log2(value));
        return floor_log2(value) + 224;
    }
    // Offsets must be at least 8 here, which gives code 0. Offset 1005 gives 1253: its low four
    // bits, 5, go into the code with the width, 2 * 16 + 5 = 37, and 78 is written without its
    // leading one in 6 bits.
    const size_t value = offset + 248;
    bits.put(value / 16, floor_log2(value / 16));
    return (floor_log2(value / 16) - 4) * 16 + value % 16;
}

/// Appends the arrays of offset and length codes, and returns the bit streams that end the sub-chunk.
Bytes put_lists(Bytes& out, const Lists& lists, const Options& options) {
    Bytes length_codes;
    std::vector<size_t> long_lengths;
    for (const size_t length : lists.lengths) {
        // Lengths must be at least 3, which the callers ensure by subtracting less from long
        // matches. A length of 258 or more gets code 255 and an entry of at least 64 in
        // `long_lengths`.
        put_big_endian(length_codes, std::min<size_t>(length - 3, 255), 1);
        if (length_codes.back() == 255) long_lengths.push_back(length - 258 + 64);
    }

    FacingStreams<MsbWriter> streams;
    // The width leaves as many zeros before the number as there are bits after its leading one, so
    // it ends itself: 4 long lengths give 5, written as 00101.
    streams.back.put(long_lengths.size() + 1, 2 * floor_log2(long_lengths.size() + 1) + 1);
    const unsigned scale = options.offset_scale;
    Bytes codes;
    Bytes extras;
    for (const size_t offset : lists.offsets) {
        // `codes` grows only after put_offset returns, so its size is still the index of this
        // offset.
        put_big_endian(codes, put_offset(streams.in_turn(codes.size()), offset, scale), 1);
        if (scale > 1) put_big_endian(extras, offset % scale, 1);
    }
    for (size_t i = 0; i < long_lengths.size(); ++i) {
        // The leading zeros number six fewer than the bits after the leading one: length 400 gives
        // 206, written in 9 bits with one zero in front.
        streams.in_turn(i).put(long_lengths[i], 2 * floor_log2(long_lengths[i]) - 5);
    }

    if (scale > 0) put_big_endian(out, scale + 127, 1);
    put_array(out, codes, options.coding, scale > 0 ? HeaderForm::Shortest : HeaderForm::Long);
    if (scale > 1) put_array(out, extras, options.coding);
    put_array(out, length_codes, options.coding);
    return streams.bytes();
}

}  // namespace

// A mode above 5 makes `at` throw.
LiteralLanes::LiteralLanes(ByteView plain, size_t first, unsigned mode)
    : plain_(plain), first_(first), mode_(mode), lanes_(std::array{1U, 1U, 2U, 4U, 16U, 16U}.at(mode)) {}

void LiteralLanes::add(size_t start, size_t end, size_t distance) {
    const bool raw = mode_ == 1 || mode_ == 4;
    for (size_t at = start; at < end; ++at) {
        size_t lane = (at - first_) % lanes_.size();
        // In mode 2 the first literal of each run goes to lane 1 and the others to lane 0.
        if (mode_ == 2) lane = at == start;
        // Mode 4 picks the lane by the high half of the byte before, so a literal cannot stand at
        // position 0 of the window.
        if (mode_ == 4) lane = plain_[at - 1] / 16;
        lanes_[lane].push_back(static_cast<uint8_t>(plain_[at] - (raw ? 0 : plain_[at - distance])));
    }
}

void put_kraken(Bytes& out, MatchFinder& finder, Extent extent, const Options& options) {
    LiteralLanes literals(finder.plain(), extent.first, options.literal_mode);
    RecentDistances recent(3);
    Bytes commands;
    Lists lists;
    size_t at = extent.start;
    for (const auto [count, length, distance] : finder.parse(extent.start, extent.end)) {
        // The literals need the distance of the match before, so they are added before promote
        // changes it.
        literals.add(at, at + count, recent.last());
        const size_t rank = recent.promote(distance);
        if (rank == 3) lists.offsets.push_back(distance);
        if (count >= 3) lists.lengths.push_back(count);
        if (length >= 17) lists.lengths.push_back(length - 14);
        // The length field holds 2 to 16 directly, and 15 sends the reader to the list. With rank
        // 3, 5 literals and a match of 20 the command is 255, and the list receives 5, then 6.
        put_big_endian(commands, rank * 64 + std::min(length - 2, 15UZ) * 4 + std::min(count, 3UZ), 1);
        at += count + length;
    }
    literals.add(at, extent.end, recent.last());

    // Only the first lane is written, so the literal mode must be one with a single lane.
    put_array(out, literals.lanes()[0], options.coding, HeaderForm::Long);
    put_array(out, commands, options.coding);
    const Bytes streams = put_lists(out, lists, options);
    put_bytes(out, streams);
}

void put_leviathan(Bytes& out, MatchFinder& finder, Extent extent, const Options& options) {
    LiteralLanes literals(finder.plain(), extent.first, options.literal_mode);
    RecentDistances recent(7);
    std::vector<Bytes> commands(options.command_lanes ? 8 : 1);
    Lists lists;
    std::vector<size_t> match_lengths;
    size_t at = extent.start;
    for (const auto [count, length, distance] : finder.parse(extent.start, extent.end)) {
        literals.add(at, at + count, recent.last());
        const size_t rank = recent.promote(distance);
        if (rank == 7) lists.offsets.push_back(distance);
        if (count >= 3) lists.lengths.push_back(count);
        if (length >= 9) match_lengths.push_back(length - 6);
        // The lane follows from where the literals of this command begin, before `at` moves on.
        Bytes& lane = commands[(at - extent.first) % commands.size()];
        put_big_endian(lane, rank * 32 + std::min(count, 3UZ) * 8 + std::min(length - 2, 7UZ), 1);
        at += count + length;
    }
    literals.add(at, extent.end, recent.last());
    // Literal counts run forwards from the front and match lengths backwards from the end: counts
    // 4, 9 and lengths 3, 5, 8 give 4, 9, 8, 5, 3.
    lists.lengths.insert(lists.lengths.end(), match_lengths.rbegin(), match_lengths.rend());

    const Bytes streams = put_lists(out, lists, options);
    if (literals.lanes().size() == 1) {
        put_array(out, literals.lanes()[0], options.coding);
    } else {
        put_lanes(out, literals.lanes(), options.coding);
    }
    if (options.command_lanes) {
        out.push_back(0x83);
        put_lanes(out, commands, options.coding);
    } else {
        put_array(out, commands[0], options.coding, HeaderForm::Long);
    }
    put_bytes(out, streams);
}

}  // namespace standin::codec
