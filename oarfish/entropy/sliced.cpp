/*
 * Rebuilds output arrays from pieces of shared source arrays. The container holds the sources,
 * then lists of source indexes and exponents, then the bits that complete the lengths; `assemble`
 * cuts the pieces and joins them output by output. Each cut shortens its source, so the order of
 * the intervals alone says where a piece starts. A container without source arrays holds the
 * outputs themselves, one after the other.
 */
#include "oarfish/entropy/sliced.hpp"

#include <algorithm>
#include <vector>

#include "oarfish/bits.hpp"

namespace oarfish {
namespace {

constexpr unsigned max_exponent = 16;
constexpr size_t packed_flag = 0x8000;
constexpr size_t length_bytes_mask = 0x3FFF;

struct Intervals {
    std::vector<uint8_t> indexes;   ///< 0 closes an output; any other value is a source array, from 1.
    std::vector<uint32_t> lengths;  ///< Exponents at first, until `read_lengths` has run.
    bool packed = false;            ///< Index and exponent share a byte, so a closing index has a length too.
};

/// Returns the arrays' total size.
Decoded<size_t> decode_arrays(Input& source, std::span<EntropyArray> arrays, size_t limit, int depth) {
    size_t total = 0;
    for (EntropyArray& array : arrays) {
        // Each array is given only what the ones before it have left of the limit.
        MARL_TRY(array, decode_entropy_array(source, limit - total, depth));
        total += array.size();
    }
    return total;
}

Decoded<Intervals> read_packed_intervals(Input& source, size_t limit, int depth) {
    MARL_TRY(const EntropyArray pairs, decode_entropy_array(source, limit, depth));
    Intervals intervals{{}, {}, true};
    // The low half is the index and the high half the exponent: 0x52 is source 2 with exponent 5.
    for (const uint8_t pair : pairs.bytes()) {
        intervals.indexes.push_back(pair & 15);
        intervals.lengths.push_back(pair >> 4);
    }
    return intervals;
}

Decoded<Intervals> read_separate_intervals(Input& source, size_t output_count, size_t limit, int depth) {
    MARL_TRY(const EntropyArray index_array, decode_entropy_array(source, limit, depth));
    if (index_array.size() < output_count) return corrupt("sliced container: fewer intervals than output arrays");
    // Each output has one closing 0, which has no exponent here; all other indexes have one.
    const size_t count = index_array.size() - output_count;
    MARL_TRY(const EntropyArray exponent_array, decode_entropy_array(source, count, depth));
    if (exponent_array.size() != count) return corrupt("sliced container: exponent count");

    const Input indexes = index_array.bytes();
    const Input exponents = exponent_array.bytes();
    // The count is tested first because the maximum of an empty range is undefined.
    if (count > 0 && std::ranges::max(exponents) > max_exponent) return corrupt("sliced container: exponent above 16");
    return Intervals{{indexes.begin(), indexes.end()}, {exponents.begin(), exponents.end()}, false};
}

Decoded<> read_lengths(Input streams, std::span<uint32_t> lengths) {
    MsbReader forward(streams);
    BackwardMsbReader backward(streams);
    for (size_t i = 0; i < lengths.size(); ++i) {
        const unsigned exponent = lengths[i];
        // Lengths at even places take their low bits from the front of the streams, those at odd
        // places from the back. Exponent 3 with bits 101 gives 8 + 5 = 13, and exponent 0 gives 1.
        lengths[i] = (1U << exponent) + (i % 2 == 0 ? forward.read(exponent) : backward.read(exponent));
    }
    if (std::max(forward.bytes_consumed(), backward.bytes_consumed()) > streams.size()) {
        return corrupt("sliced container: interval length streams overrun");
    }
    return {};
}

void concatenate(std::span<const Input> pieces, EntropyArray& output) {
    size_t size = 0;
    for (const Input piece : pieces) size += piece.size();
    uint8_t* at = output.allocate(size).data();
    for (const Input piece : pieces) at = copy_into(piece, at);
}

Decoded<> assemble(const Intervals& intervals, std::span<const EntropyArray> arrays, std::span<EntropyArray> outputs) {
    // These views shrink as pieces are taken; the bytes stay in `arrays`, which must outlive
    // `pieces` too.
    std::vector<Input> sources;
    for (const EntropyArray& array : arrays) sources.push_back(array.bytes());

    size_t next_index = 0;
    size_t next_length = 0;
    std::vector<Input> pieces;
    // Indexes 1, 2, 0, 1, 0 make two outputs: a piece of source 1 and one of source 2, then the
    // next piece of source 1.
    for (EntropyArray& output : outputs) {
        pieces.clear();
        for (;;) {
            if (next_index == intervals.indexes.size()) return corrupt("sliced container: index list ended");
            const size_t index = intervals.indexes[next_index++];
            if (index == 0) break;
            if (index > sources.size()) return corrupt("sliced container: source index out of range");
            if (next_length >= intervals.lengths.size()) return corrupt("sliced container: length list ended");
            const auto piece = take(sources[index - 1], intervals.lengths[next_length++]);
            if (!piece) return corrupt("sliced container: interval beyond its source");
            pieces.push_back(*piece);
        }
        // The closing byte's own length is skipped, which keeps both lists in step.
        if (intervals.packed) ++next_length;
        concatenate(pieces, output);
    }

    if (next_index != intervals.indexes.size() || next_length != intervals.lengths.size()) {
        return corrupt("sliced container: unused intervals");
    }
    // With each source used up, the outputs together are exactly as long as the sources.
    if (!std::ranges::all_of(sources, &Input::empty)) return corrupt("sliced container: source array not fully used");
    return {};
}

}  // namespace

Decoded<> decode_sliced_container(Input& source, std::span<EntropyArray> outputs, size_t limit, int depth) {
    if (source.size() < 4) return truncated();
    if (!(source[0] & 0x80)) return corrupt("sliced container: count byte without bit 7");
    // The low six bits count the source arrays: 0x83 means three, 0x80 none.
    std::vector<EntropyArray> arrays(source[0] & 0x3F);
    source = source.subspan(1);

    MARL_TRY(const size_t total, decode_arrays(source, arrays.empty() ? outputs : arrays, limit, depth + 1));
    if (arrays.empty()) return {};

    MARL_TRY(const size_t layout, take_little_endian(source, 2));
    // A layout of 0x8005 means packed pairs and five bytes of length streams.
    MARL_TRY(Intervals intervals, layout & packed_flag
                                      ? read_packed_intervals(source, total, depth + 1)
                                      : read_separate_intervals(source, outputs.size(), total, depth + 1));
    MARL_TRY(const Input length_streams, take(source, layout & length_bytes_mask));
    if (intervals.indexes.empty() || intervals.indexes.back() != 0) {
        return corrupt("sliced container: last index is not zero");
    }
    MARL_TRY(read_lengths(length_streams, intervals.lengths));
    return assemble(intervals, arrays, outputs);
}

}  // namespace oarfish
