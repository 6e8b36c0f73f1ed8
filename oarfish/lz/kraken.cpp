// Kraken: one command byte a match, with three recent offsets.

#include <algorithm>

#include "oarfish/lz/copy.hpp"
#include "oarfish/lz/offsets.hpp"

namespace oarfish {
namespace {

constexpr unsigned recent_count = 3;

struct Arrays {
    EntropyArray literals;
    EntropyArray commands;
    OffsetCodes offsets;
    EntropyArray length_codes;
};

Decoded<Arrays> read_arrays(Input& payload, size_t size) {
    if (payload.empty()) return truncated();
    if (payload[0] & 0x80) return corrupt("kraken: literal array with bit 7 set");
    Arrays arrays;
    MARL_TRY(arrays.literals, decode_entropy_array(payload, size));
    MARL_TRY(arrays.commands, decode_entropy_array(payload, size));

    if (payload.size() < 3) return truncated();
    OffsetCodes& offsets = arrays.offsets;
    MARL_TRY(offsets.scale, read_offset_scale(payload));
    MARL_TRY(offsets.codes, decode_entropy_array(payload, arrays.commands.size()));
    if (offsets.scale > 1) {
        MARL_TRY(offsets.extras, decode_entropy_array(payload, offsets.codes.size()));
        if (offsets.extras.size() != offsets.codes.size()) return corrupt("kraken: offset extras length");
    }
    MARL_TRY(arrays.length_codes, decode_entropy_array(payload, size / 4));
    return arrays;
}

/// How many values of their lists the commands of a sub-chunk take: the offsets that rank 3 brings, and the lengths
/// of literal counts at 3 and match lengths at 15.
struct ListNeeds {
    size_t offsets = 0;
    size_t lengths = 0;
};

constexpr bool takes_offset(unsigned command) { return command >= 0xC0; }
constexpr unsigned lengths_taken(unsigned command) { return (command % 4 == 3) + ((command & 0x3C) == 0x3C); }

/// Sixteen commands at a time, in byte counters that take at most two a round: emptied every 127 rounds.
ListNeeds count_needs(Input commands) {
    using Lanes [[gnu::vector_size(16)]] = uint8_t;
    constexpr size_t lane_count = sizeof(Lanes);
    constexpr size_t rounds_before_overflow = 127;
    ListNeeds needs;
    const size_t whole = commands.size() / lane_count * lane_count;
    for (size_t start = 0; start < whole; start += rounds_before_overflow * lane_count) {
        Lanes offsets{};
        Lanes lengths{};
        const size_t end = std::min(whole, start + rounds_before_overflow * lane_count);
        for (size_t at = start; at < end; at += lane_count) {
            const auto command = marl::load<Lanes>(commands.data() + at);
            // A comparison gives each lane 0 or all ones.
            offsets -= reinterpret_cast<Lanes>(command >= 0xC0);
            lengths -= reinterpret_cast<Lanes>((command & 3) == 3);
            lengths -= reinterpret_cast<Lanes>((command & 0x3C) == 0x3C);
        }
        for (size_t lane = 0; lane < lane_count; ++lane) {
            needs.offsets += offsets[lane];
            needs.lengths += lengths[lane];
        }
    }
    for (const unsigned command : commands.subspan(whole)) {
        needs.offsets += takes_offset(command);
        needs.lengths += lengths_taken(command);
    }
    return needs;
}

/// A command byte is, from the top: the offset's rank (2 bits), the match length (4) and the literal count (2).
/// A field at its highest value means that the value is the next one of its list. Without `checked`, the caller has
/// counted that the lists hold every value that the commands take.
template <bool delta, bool checked>
Decoded<> run_commands(const Arrays& arrays, const OffsetsAndLengths& lists, Writer out) {
    Literals literals(arrays.literals.bytes());
    ListReader<size_t> offsets(lists.offsets.values());
    ListReader<uint32_t> lengths(lists.lengths.values());
    RecentOffsets<recent_count>::Slots slots;
    RecentOffsets<recent_count> recent(slots);
    size_t distance = initial_distance;

    for (const unsigned command : arrays.commands.bytes()) {
        const bool listed_count = command % 4 == 3;
        const size_t count = select(listed_count, *lengths.at, command % 4);
        lengths.at += listed_count;
        if (checked && lengths.at > lengths.end) [[unlikely]]
            return corrupt("kraken: lengths exhausted");
        MARL_TRY(copy_literals<delta>(out, literals, count, distance));

        const unsigned rank = command >> 6;
        distance = recent.use(rank, *offsets.at);
        offsets.at += rank == recent_count;
        if (checked && offsets.at > offsets.end) [[unlikely]]
            return corrupt("kraken: offsets exhausted");

        size_t length = (command >> 2) % 16 + 2;
        if (length == 17) {
            if (checked && lengths.empty()) [[unlikely]]
                return corrupt("kraken: lengths exhausted");
            length = *lengths.at++ + 14;
        }
        MARL_TRY(copy_match(out, distance, length));
    }
    MARL_TRY(copy_literals<delta>(out, literals, out.room(), distance));

    if (!literals.empty()) return corrupt("kraken: unused literals");
    if (!offsets.empty()) return corrupt("kraken: unused offsets");
    if (!lengths.empty()) return corrupt("kraken: unused lengths");
    return {};
}

}  // namespace

Decoded<> decode_kraken(Input payload, const SubChunk& sub_chunk) {
    MARL_TRY(const Arrays arrays, read_arrays(payload, sub_chunk.size()));
    MARL_TRY(const auto lists, decode_offset_length_streams(payload, arrays.offsets, arrays.length_codes.bytes()));
    const Writer out{sub_chunk.window, sub_chunk.start, sub_chunk.end};
    // Valid commands take their lists exactly, so the tests of every command can go; the others run with them, which
    // tell what is wrong.
    const ListNeeds needs = count_needs(arrays.commands.bytes());
    if (needs.offsets <= lists.offsets.values().size() && needs.lengths <= lists.lengths.values().size()) {
        return sub_chunk.mode == 0 ? run_commands<true, false>(arrays, lists, out)
                                   : run_commands<false, false>(arrays, lists, out);
    }
    return sub_chunk.mode == 0 ? run_commands<true, true>(arrays, lists, out)
                               : run_commands<false, true>(arrays, lists, out);
}

}  // namespace oarfish
