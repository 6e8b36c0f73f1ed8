/*
 * Turns bytes into entropy-coded arrays, each a header followed by a payload. put_array asks code
 * for the payload and stores the data plainly when that is empty or not smaller. The run-length,
 * concatenated and sliced codings call put_array again for their parts, with simpler codings, so
 * the recursion ends. put_lanes writes several arrays together, either cut into shared slices or
 * one after another.
 */
#include "standin/codec/arrays.hpp"

#include <algorithm>
#include <array>

#include "standin/codec/symbol_codes.hpp"

namespace standin::codec {
namespace {

constexpr size_t min_run = 4;
// Keeps the ranges of the long commands apart: literals take 0x200 to 0x8FF, runs 0x900 to 0xFFF,
// and the two-byte short commands start at 0x1000.
constexpr size_t max_long_command = 0x700;

struct RleBody {
    Bytes literals;
    Bytes commands;  ///< In the order they run, which is the reverse of the stored one.
    uint8_t run_byte = 0;
};

// Adds commands that copy `literals` and then repeat the run's byte. With 200 literals and a run
// of 300 these are 0x202 (3 * 64 literals), 0x1B08 (8 literals, 44 repeats) and 0x901 (2 * 128
// repeats).
void put_rle_step(RleBody& body, ByteView literals, ByteView run) {
    if (!run.empty() && run[0] != body.run_byte) {
        // The new run byte travels among the literals, so it must go in before the literals of
        // this step.
        body.literals.push_back(body.run_byte = run[0]);
        body.commands.push_back(1);
    }
    put_bytes(body.literals, literals);
    const auto put_long_commands = [&](size_t units, size_t base) {
        for (; units > 0; units -= std::min(units, max_long_command)) {
            put_big_endian(body.commands, base + std::min(units, max_long_command), 2);
        }
    };
    put_long_commands(literals.size() / 64, 0x1FF);
    const size_t odd_literals = literals.size() % 64;
    const size_t odd_run = run.size() % 128;
    // One byte holds up to 15 literals and a run of 3 to 15: 5 literals and a run of 10 give 0xAA.
    // Runs of 1 or 2 would give 0x10 to 0x2F, which are the first bytes of the two-byte form. Byte
    // 0 means 15 literals and no run.
    if ((odd_literals <= 15 && odd_run >= 3 && odd_run <= 15) || (odd_literals == 15 && odd_run == 0)) {
        put_big_endian(body.commands, odd_run * 16 + 15 - odd_literals, 1);
    } else {
        put_big_endian(body.commands, 0x1000 + odd_run * 64 + odd_literals, 2);
    }
    put_long_commands(run.size() / 128, 0x8FF);
}

Bytes rle_payload(ByteView data, bool nested) {
    RleBody body;
    size_t written = 0;
    for (size_t at = 0, end = 0; at < data.size(); at = end) {
        while (end < data.size() && data[end] == data[at]) ++end;
        // A single byte stands for the whole array when all of its bytes are equal.
        if (end - at == data.size()) return {data[0]};
        // `written` stays behind, so a short run joins the literals of the next step.
        if (end - at < min_run) continue;
        put_rle_step(body, data.subspan(written, at - written), data.subspan(at, end - at));
        written = end;
    }
    put_rle_step(body, data.subspan(written), {});

    Bytes payload;
    if (nested) put_array(payload, body.literals, Coding::RangesHuffman);
    // A leading 0 announces plain literals, so a nested array must not begin with it. One that
    // ended up stored can: 0x1000 literals get the header 00 10 00. Such a payload is rebuilt in
    // the plain form.
    if (payload.empty() || payload[0] == 0) {
        payload.assign(1, 0);
        put_bytes(payload, body.literals);
    }
    // Reversing the bytes also turns the big-endian commands around, so a reader going backwards
    // from the end meets the high byte first.
    payload.insert(payload.end(), body.commands.rbegin(), body.commands.rend());
    return payload;
}

Bytes concatenated_payload(ByteView data) {
    const size_t third = data.size() / 3;
    // Braces make this one byte of value 3, the number of parts, not three bytes.
    Bytes payload{3};
    put_array(payload, data.first(third), Coding::DenseHuffman);
    put_array(payload, data.subspan(third, third), Coding::RangesTans);
    put_array(payload, data.subspan(2 * third), Coding::Rle);
    return payload;
}

/// Cuts the lanes into intervals of uneven lengths and deals these to three sources.
void put_sliced(Bytes& out, std::span<const Bytes> lanes, bool packed) {
    std::array<Bytes, 3> sources;
    Bytes indexes;
    Bytes exponents;
    FacingStreams<MsbWriter> lengths;
    for (ByteView lane : lanes) {
        while (!lane.empty()) {
            // Counts exponents, so in the packed form the end of a lane uses up a turn too.
            const size_t turn = exponents.size();
            // Lengths run from 100 to 2099 except at the end of a lane, so the exponent is at most
            // 11 and fits in four bits.
            const size_t length = std::min(lane.size(), 100 + turn * 389 % 2000);
            put_bytes(sources[turn % sources.size()], lane.first(length));
            lane = lane.subspan(length);
            indexes.push_back(static_cast<uint8_t>(turn % sources.size() + 1));
            exponents.push_back(static_cast<uint8_t>(floor_log2(length)));
            // Only the bits below the highest one are written, as the exponent implies that one:
            // 489 has exponent 8 and leaves 233.
            lengths.in_turn(turn).put(length, exponents.back());
        }
        // Index 0 ends a lane, which is why sources count from 1.
        indexes.push_back(0);
        if (packed) exponents.push_back(0);
    }

    // The top bit tells this layout from that of concatenated_payload, which has the same type.
    put_big_endian(out, 0x80 + sources.size(), 1);
    for (const Bytes& source : sources) put_array(out, source, Coding::RangesHuffman);
    put_little_endian(out, lengths.bytes().size() + (packed ? 0x8000 : 0), 2);
    for (size_t i = 0; packed && i < indexes.size(); ++i) indexes[i] |= static_cast<uint8_t>(exponents[i] << 4);
    put_array(out, indexes, Coding::SparseHuffman);
    if (!packed) put_array(out, exponents, Coding::Stored);
    put_bytes(out, lengths.bytes());
}

struct Payload {
    unsigned type = 0;
    Bytes bytes;  ///< Empty when the coding does not apply.
};

Payload code(ByteView data, Coding coding) {
    switch (coding) {
        case Coding::Stored: return {};
        case Coding::ListedTans:
        case Coding::RangesTans: return {1, tans_payload(data, coding)};
        case Coding::SplitHuffman: return {4, huffman_payload(data, coding)};
        case Coding::Rle:
        case Coding::NestedRle: return {3, rle_payload(data, coding == Coding::NestedRle)};
        case Coding::Concatenated: return {5, concatenated_payload(data)};
        case Coding::Sliced:
        case Coding::PackedSliced: {
            Payload payload{5, {}};
            put_sliced(payload.bytes, std::array{Bytes(data.begin(), data.end())}, coding == Coding::PackedSliced);
            return payload;
        }
        default: return {2, huffman_payload(data, coding)};
    }
}

}  // namespace

void put_array(Bytes& out, ByteView data, Coding coding, HeaderForm form) {
    const bool may_be_short = form == HeaderForm::Shortest;
    const Payload payload = data.empty() ? Payload{} : code(data, coding);
    const uint64_t size = payload.bytes.size();
    const uint64_t type = payload.type;
    if (size == 0 || size >= data.size()) {
        const bool is_short = may_be_short && data.size() < 0x1000;
        put_big_endian(out, data.size() + (is_short ? 0x8000 : 0), is_short ? 2 : 3);
        put_bytes(out, data);
        return;
    }
    // For 1000 bytes coded as 600 with type 2, `saved` is 399 and the header 0xA63E58. Both sizes
    // need to fit in 10 bits; the longer header has 18 for each.
    if (const uint64_t saved = data.size() - size - 1; may_be_short && size < 0x400 && saved < 0x400) {
        put_big_endian(out, 0x800000 | type << 20 | saved << 10 | size, 3);
    } else {
        put_big_endian(out, type << 36 | (data.size() - 1) << 18 | size, 5);
    }
    put_bytes(out, payload.bytes);
}

void put_lanes(Bytes& out, std::span<const Bytes> lanes, Coding coding) {
    size_t total = 0;
    for (const Bytes& lane : lanes) total += lane.size();
    // The format allows no more indexes than bytes, and a lane takes up to two.
    if ((coding == Coding::Sliced || coding == Coding::PackedSliced) && total >= 4 * lanes.size()) {
        return put_sliced(out, lanes, coding == Coding::PackedSliced);
    }
    // With a source count of 0, each lane follows as an array of its own.
    out.push_back(0x80);
    for (const Bytes& lane : lanes) put_array(out, lane, coding);
}

}  // namespace standin::codec
