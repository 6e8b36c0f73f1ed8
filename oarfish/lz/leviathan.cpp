// Leviathan: seven recent offsets, with literals and commands sorted into lanes by their context.

#include <algorithm>

#include "oarfish/entropy/sliced.hpp"
#include "oarfish/lz/copy.hpp"
#include "oarfish/lz/offsets.hpp"

namespace oarfish {
namespace {

// Decodes one sub-chunk from commands that each copy some literals and then a match.
// `decode_leviathan` reads the arrays, hands what is left of the payload to the offset and length
// decoder, and then picks the `run_commands` built for the literal mode. The command loop draws on
// lanes and lists through cursors, and carries `distance` from each match into the literals that
// follow it. When the commands run out, literals fill the rest of the output, and by then every
// list must be used up.
constexpr unsigned recent_count = 7;
constexpr size_t max_literal_lanes = 16;
constexpr size_t max_command_lanes = 8;
constexpr uint8_t command_lane_marker = 0x83;
constexpr const char* literals_exhausted = "leviathan: literal array exhausted";

enum LiteralMode : unsigned { Delta, Raw, DeltaAfterMatch, DeltaBy4, RawByPrevious, DeltaBy16 };
constexpr std::array<size_t, 6> literal_lane_counts{1, 1, 2, 4, 16, 16};

using LiteralLanes = std::array<Literals, max_literal_lanes>;

struct Arrays {
    OffsetCodes offsets;
    EntropyArray length_codes;
    std::array<EntropyArray, max_literal_lanes> literals;
    std::array<EntropyArray, max_command_lanes> commands;
    size_t command_lane_count = 1;
};

Decoded<> read_lanes(Input& payload, std::span<EntropyArray> lanes, size_t limit) {
    if (lanes.size() > 1) return decode_sliced_container(payload, lanes, limit);
    MARL_TRY(lanes[0], decode_entropy_array(payload, limit));
    return {};
}

// Each read starts where the last one ended, so the order of the steps is the order of the
// payload. What remains in `payload` on return holds the bits of the offsets and lengths.
Decoded<> read_arrays(Input& payload, size_t size, unsigned mode, Arrays& arrays) {
    OffsetCodes& offsets = arrays.offsets;
    MARL_TRY(offsets.scale, read_offset_scale(payload));
    MARL_TRY(offsets.codes, decode_entropy_array(payload, size / 3));
    if (offsets.scale > 1) {
        MARL_TRY(offsets.extras, decode_entropy_array(payload, size / 3));
        if (offsets.extras.size() != offsets.codes.size()) return corrupt("leviathan: offset extras length");
    }
    MARL_TRY(arrays.length_codes, decode_entropy_array(payload, size / 5));
    MARL_TRY(read_lanes(payload, {arrays.literals.data(), literal_lane_counts[mode]}, size));

    if (payload.empty()) return truncated();
    // Bit 7 set announces eight command lanes, and the marker is consumed. Otherwise the byte
    // stays in place, as it belongs to the single command array that follows.
    if (payload[0] & 0x80) {
        if (payload[0] != command_lane_marker) return corrupt("leviathan: bad command lane marker");
        payload = payload.subspan(1);
        arrays.command_lane_count = max_command_lanes;
    }
    return read_lanes(payload, {arrays.commands.data(), arrays.command_lane_count}, size);
}

/// The next byte of each lane. When a literal chooses the lane of the one after it, looking here takes one load from
/// literal to literal, where going through the lane's cursor takes two.
using LaneHeads = std::array<uint8_t, max_literal_lanes>;

uint8_t head_of(const Literals& lane) { return lane.empty() ? 0 : *lane.at; }

// The high four bits of the byte before choose a literal's lane: after 0x5A comes the head of lane
// 5. The caller has to check the room for `count` bytes, as nothing here does.
[[gnu::always_inline]] inline Decoded<> copy_chained_literals(Writer& out, LiteralLanes& lanes, LaneHeads& heads,
                                                              size_t count) {
    for (size_t previous = out.at[-1]; count > 0; --count) {
        const size_t index = previous >> 4;
        Literals lane = lanes[index];
        if (lane.empty()) [[unlikely]]
            return corrupt(literals_exhausted);
        previous = heads[index];
        lanes[index].at = ++lane.at;
        // Has to be renewed before the next round, which may choose the same lane: 0x51 taken from
        // lane 5 leads to lane 5 again.
        heads[index] = head_of(lane);
        *out.at++ = static_cast<uint8_t>(previous);
    }
    return {};
}

/// `first` is the sub-chunk's first byte, from which positions choose their lane.
template <LiteralMode mode>
[[gnu::always_inline]] inline Decoded<> copy_leviathan_literals(Writer& out, LiteralLanes& lanes, LaneHeads& heads,
                                                                size_t count, size_t distance, const uint8_t* first) {
    constexpr bool delta_lanes = mode == DeltaAfterMatch || mode == DeltaBy4 || mode == DeltaBy16;
    if (delta_lanes && overlaps_closely(distance, count)) [[unlikely]]
        return corrupt(short_delta_distance);
    if (count > out.room()) [[unlikely]]
        return corrupt("leviathan: literal run past the sub-chunk");

    if constexpr (mode == Delta || mode == Raw) {
        return copy_literals<mode == Delta>(out, lanes[0], count, distance);
    } else if constexpr (mode == RawByPrevious) {
        return copy_chained_literals(out, lanes, heads, count);
    } else {
        for (; count > 0; --count) {
            const auto position = static_cast<size_t>(out.at - first);
            // Under DeltaBy4, the byte 10 past `first` takes lane 10 % 4 = 2. DeltaAfterMatch uses
            // lane 1 for the first literal of a run only.
            Literals& lane = lanes[mode == DeltaAfterMatch ? 1 : position % literal_lane_counts[mode]];
            if (lane.empty()) [[unlikely]]
                return corrupt(literals_exhausted);
            const auto literal = static_cast<uint8_t>(*lane.at++ + *(out.at - distance));
            *out.at++ = literal;
            // Leaves the loop in its first round: a run of 5 takes one literal from lane 1 and the
            // other 4 from lane 0.
            if constexpr (mode == DeltaAfterMatch) return copy_literals<true>(out, lanes[0], count - 1, distance);
        }
        return {};
    }
}

/// A command byte is, from the top: the offset's rank (3 bits), the literal count (2) and the match length (3).
/// A field at its highest value means that the value is listed: literal counts at the front of the lengths, match
/// lengths at their back.
template <LiteralMode mode>
Decoded<> run_commands(const Arrays& arrays, const OffsetsAndLengths& lists, const SubChunk& sub_chunk) {
    LiteralLanes literals;
    for (size_t i = 0; i < literals.size(); ++i) literals[i] = Literals(arrays.literals[i].bytes());
    LaneHeads heads;
    std::ranges::transform(literals, heads.begin(), head_of);
    std::array<ListReader<uint8_t>, max_command_lanes> commands;
    // The total over all lanes. Each round of the main loop takes exactly one command, so counting
    // this down to 0 uses up every lane, and no test for unused commands is needed at the end.
    size_t command_count = 0;
    for (size_t i = 0; i < commands.size(); ++i) {
        commands[i] = ListReader<uint8_t>(arrays.commands[i].bytes());
        command_count += commands[i].left();
    }
    // 0 for one lane and 7 for eight. The mask works as a remainder because the lane count is a
    // power of two: position 13 takes lane 13 & 7 = 5.
    const size_t lane_mask = arrays.command_lane_count - 1;
    const uint8_t* first = sub_chunk.first;
    Writer out{sub_chunk.window, sub_chunk.start, sub_chunk.end};
    ListReader<size_t> offsets(lists.offsets.values());
    ListReader<uint32_t> lengths(lists.lengths.values());
    RecentOffsets<recent_count>::Slots slots;
    RecentOffsets<recent_count> recent(slots);
    size_t distance = initial_distance;

    for (; command_count > 0; --command_count) {
        auto& lane = lane_mask == 0 ? commands[0] : commands[static_cast<size_t>(out.at - first) & lane_mask];
        if (lane.empty()) [[unlikely]]
            return corrupt("leviathan: command lane exhausted");
        const unsigned command = *lane.at++;

        const bool listed_count = (command >> 3) % 4 == 3;
        // Listed values start at 3, which goes on from the 0 to 2 that fit in the field. The
        // cursor moves only for a listed count, and the test after it catches a list that had
        // nothing left.
        const size_t count = select(listed_count, *lengths.at, (command >> 3) % 4);
        lengths.at += listed_count;
        if (lengths.at > lengths.end) [[unlikely]]
            return corrupt("leviathan: lengths exhausted");
        MARL_TRY(copy_leviathan_literals<mode>(out, literals, heads, count, distance, first));

        const unsigned rank = command >> 5;
        distance = recent.use(rank, *offsets.at);
        offsets.at += rank == recent_count;
        if (offsets.at > offsets.end) [[unlikely]]
            return corrupt("leviathan: offsets exhausted");

        const bool listed_length = command % 8 == 7;
        // The field gives 2 to 8, and a listed value, at least 3, goes on from 3 + 6 = 9.
        const size_t length = select(listed_length, lengths.end[-1] + 6, command % 8 + 2);
        lengths.end -= listed_length;
        if (lengths.at > lengths.end) [[unlikely]]
            return corrupt("leviathan: lengths exhausted");
        MARL_TRY(copy_match(out, distance, length));
    }
    MARL_TRY(copy_leviathan_literals<mode>(out, literals, heads, out.room(), distance, first));

    if (!std::ranges::all_of(literals, &Literals::empty)) return corrupt("leviathan: unused literals");
    if (!offsets.empty()) return corrupt("leviathan: unused offsets");
    if (!lengths.empty()) return corrupt("leviathan: unused lengths");
    return {};
}

}  // namespace

Decoded<> decode_leviathan(Input payload, const SubChunk& sub_chunk) {
    // The order must follow `LiteralMode`, whose values index this table. The mode is not tested
    // here or in `read_arrays`, so it must be 0 to 5 on entry.
    constexpr std::array by_mode{run_commands<Delta>,    run_commands<Raw>,           run_commands<DeltaAfterMatch>,
                                 run_commands<DeltaBy4>, run_commands<RawByPrevious>, run_commands<DeltaBy16>};
    Arrays arrays;
    MARL_TRY(read_arrays(payload, sub_chunk.size(), sub_chunk.mode, arrays));
    MARL_TRY(const auto lists, decode_offset_length_streams(payload, arrays.offsets, arrays.length_codes.bytes()));
    return by_mode[sub_chunk.mode](arrays, lists, sub_chunk);
}

}  // namespace oarfish
