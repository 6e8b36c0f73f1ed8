// Kraken: one command byte a match, with three recent offsets.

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

/// A command byte is, from the top: the offset's rank (2 bits), the match length (4) and the literal count (2).
/// A field at its highest value means that the value is the next one of its list.
template <bool delta>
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
        if (lengths.at > lengths.end) [[unlikely]]
            return corrupt("kraken: lengths exhausted");
        MARL_TRY(copy_literals<delta>(out, literals, count, distance));

        const unsigned rank = command >> 6;
        distance = recent.use(rank, *offsets.at);
        offsets.at += rank == recent_count;
        if (offsets.at > offsets.end) [[unlikely]]
            return corrupt("kraken: offsets exhausted");

        size_t length = (command >> 2) % 16 + 2;
        if (length == 17) {
            if (lengths.empty()) [[unlikely]]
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
    return sub_chunk.mode == 0 ? run_commands<true>(arrays, lists, out) : run_commands<false>(arrays, lists, out);
}

}  // namespace oarfish
