/*
 * Codes an LZ sub-chunk into separate byte streams. put_mermaid splits the extent at piece_size
 * and runs code_piece on both parts, which share one Streams, so the last distance carries over
 * from the first to the second. code_piece sorts the matches into near and far ones, and
 * put_near_match or put_far_match appends their commands. The streams are written out after both
 * parts are coded.
 */
#include <algorithm>
#include <array>

#include "standin/codec/sub_chunks.hpp"

namespace standin::codec {
namespace {

constexpr size_t piece_size = 0x10000;
constexpr size_t max_near_offset = 0xFFFF;
constexpr size_t min_far_length = 8;
constexpr size_t keep_distance = 0x80;

using FarOffsets = std::vector<size_t>;

struct Streams {
    LiteralLanes literals;
    Bytes commands{};
    Bytes near_high{};
    Bytes near_low{};
    Bytes lengths{};
    size_t distance = 8;
};

void put_command(Streams& streams, size_t command) { put_big_endian(streams.commands, command, 1); }

// Lengths up to 251 take one byte. Above that the byte is 252 plus the length modulo 4, and two
// more bytes hold the rest divided by 4: 1001 gives 253 and 187, as 253 + 187 * 4 = 1001.
void put_long_command(Streams& streams, size_t command, size_t length) {
    put_command(streams, command);
    const size_t low = length < 252 ? length : 252 + length % 4;
    put_big_endian(streams.lengths, low, 1);
    if (length >= 252) put_little_endian(streams.lengths, (length - low) / 4, 2);
}

/// Returns how many literals are left for the next command to carry, `carried` at most.
size_t put_literal_commands(Streams& streams, size_t count, size_t carried) {
    if (count >= 64) {
        put_long_command(streams, 0, count - 64);
        return 0;
    }
    // With 7 carried, 20 literals become two commands of 7 and leave 6 for the match's own
    // command.
    for (; count > carried; count -= std::min(count, 7UZ)) put_command(streams, keep_distance + std::min(count, 7UZ));
    return count;
}

void put_near_match(Streams& streams, Match match) {
    // A long match writes its distance even when unchanged. code_piece lets a distance above
    // max_near_offset through to here only when it is unchanged, and such a match is never long,
    // so two bytes hold whatever is written.
    const bool is_long = match.length >= 91 && match.distance <= max_near_offset;
    const bool is_new = is_long || match.distance != streams.distance;
    if (is_new) {
        put_big_endian(streams.near_high, match.distance >> 8, 1);
        put_big_endian(streams.near_low, match.distance, 1);
    }
    size_t flags = put_literal_commands(streams, match.literals, is_long ? 0 : 7) + (is_new ? 0 : keep_distance);
    if (is_long) return put_long_command(streams, 1, match.length - 91);
    // Bits 0 to 2 count literals, bits 3 to 6 hold the length and bit 7 keeps the distance. A
    // match of 40 after 2 literals at a new distance gives 122, 248 and 208.
    for (; match.length > 0; match.length -= std::min(match.length, 15UZ), flags = keep_distance) {
        put_command(streams, flags + std::min(match.length, 15UZ) * 8);
    }
}

void put_far_match(Streams& streams, Match match) {
    put_literal_commands(streams, match.literals, 0);
    if (match.length >= 29) return put_long_command(streams, 2, match.length - 29);
    // Lengths 8 to 28 become commands 3 to 23, just above the long commands 0 to 2.
    put_command(streams, match.length - 5);
}

FarOffsets code_piece(Streams& streams, MatchFinder& finder, Extent piece) {
    FarOffsets far_offsets;
    size_t written = piece.start;
    size_t parsed = piece.start;
    for (Match match : finder.parse(piece.start, piece.end)) {
        const size_t at = parsed + match.literals;
        parsed = at + match.length;
        const bool is_far = at - match.distance <= piece.first && match.length >= min_far_length;
        // A dropped match leaves `written` behind, so its bytes join the next run: 3 literals, a
        // dropped match of 5 and 2 literals make 10.
        if (!is_far && match.distance > max_near_offset && match.distance != streams.distance) continue;

        match.literals = at - written;
        streams.literals.add(written, at, streams.distance);
        // Far offsets count back from the start of the piece, not from the match.
        if (is_far) far_offsets.push_back(piece.first - (at - match.distance));
        (is_far ? put_far_match : put_near_match)(streams, match);
        streams.distance = match.distance;
        written = parsed;
    }
    streams.literals.add(written, piece.end, streams.distance);
    return far_offsets;
}

void put_near_offsets(Bytes& out, const Streams& streams, Coding coding) {
    if (coding != Coding::Stored) {
        put_little_endian(out, 0xFFFF, 2);
        put_array(out, streams.near_high, coding);
        put_array(out, streams.near_low, coding);
        return;
    }
    put_little_endian(out, streams.near_low.size(), 2);
    for (size_t i = 0; i < streams.near_low.size(); ++i) {
        put_little_endian(out, streams.near_high[i] * 256U + streams.near_low[i], 2);
    }
}

void put_far_offsets(Bytes& out, const std::array<FarOffsets, 2>& lists) {
    // A count of 0xFFF or more is held as 0xFFF here and follows in full in two bytes.
    put_little_endian(out, std::min(lists[0].size(), 0xFFFUZ) << 12 | std::min(lists[1].size(), 0xFFFUZ), 3);
    for (const FarOffsets& list : lists) {
        if (list.size() >= 0xFFF) put_little_endian(out, list.size(), 2);
    }
    for (const FarOffsets& list : lists) {
        for (const size_t offset : list) {
            const bool is_wide = offset >= 0xC00000;
            // A wide offset keeps its low 22 bits under two set bits, and one more byte counts the
            // further steps of 0x400000: 0x1000000 gives 0xC00000 and 1.
            put_little_endian(out, is_wide ? offset | 0xC00000 : offset, 3);
            if (is_wide) put_little_endian(out, (offset >> 22) - 3, 1);
        }
    }
}

}  // namespace

void put_mermaid(Bytes& out, MatchFinder& finder, Extent extent, const Options& options) {
    Streams streams{LiteralLanes(finder.plain(), extent.first, options.literal_mode)};
    const size_t middle = std::min(extent.first + piece_size, extent.end);
    std::array<FarOffsets, 2> far_offsets;
    far_offsets[0] = code_piece(streams, finder, {extent.first, extent.start, middle});
    const size_t split = streams.commands.size();
    far_offsets[1] = code_piece(streams, finder, {middle, middle, extent.end});

    put_array(out, streams.literals.lanes()[0], options.coding);
    put_array(out, streams.commands, options.coding);
    if (middle < extent.end) put_little_endian(out, split, 2);
    put_near_offsets(out, streams, options.coding);
    put_far_offsets(out, far_offsets);
    put_bytes(out, streams.lengths);
}

}  // namespace standin::codec
