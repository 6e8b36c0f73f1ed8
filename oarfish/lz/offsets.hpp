#pragma once

// Match offsets and lengths as Kraken and Leviathan code them.

#include <array>

#include "oarfish/entropy/array.hpp"
#include "oarfish/lz/sub_chunk.hpp"

namespace oarfish {

/// A list with a readable zero on either side, so that a command loop may load the next value before it knows
/// whether the command wants one.
template <class T>
class PaddedList {
public:
    explicit PaddedList(size_t size) : size_(size), values_(std::make_unique_for_overwrite<T[]>(size + 2)) {
        values_[0] = values_[size + 1] = 0;
    }

    [[nodiscard]] std::span<T> values() const { return {values_.get() + 1, size_}; }

private:
    size_t size_;
    std::unique_ptr<T[]> values_;
};

struct OffsetCodes {
    unsigned scale = 0;  ///< 0 for the plain code; from 2 on, an offset is its code times the scale plus its extra.
    EntropyArray codes;
    EntropyArray extras;
};

struct OffsetsAndLengths {
    PaddedList<size_t> offsets;
    PaddedList<uint32_t> lengths;
};

/// Reads the optional scale byte at the front of `payload`.
[[nodiscard]] Decoded<unsigned> read_offset_scale(Input& payload);

/// Completes the codes with the two bit streams that end a sub-chunk. With a scale of 2 or more, there must be as
/// many extras as codes.
[[nodiscard]] Decoded<OffsetsAndLengths> decode_offset_length_streams(Input streams, const OffsetCodes& offsets,
                                                                      Input length_codes);

/// The `count` offsets used last, most recent first.
template <unsigned count>
class RecentOffsets {
public:
    using Slots = std::array<size_t, count + 1>;

    /// The slots lie outside, so that the order, which every command changes, can stay in a register.
    explicit RecentOffsets(Slots& slots) : slots_(slots) { slots_.fill(initial_distance); }

    /// Moves the offset of rank `rank` to the front and returns it; the rank `count` stands for `new_offset`.
    /// The offsets stay where they are and only their order moves, a nibble each: no branch and no memory shuffle.
    [[gnu::always_inline]] size_t use(unsigned rank, size_t new_offset) {
        slots_[order_ >> (4 * count) & 15] = new_offset;
        const uint32_t slot = order_ >> (4 * rank) & 15;
        order_ = (order_ ^ ((order_ ^ order_ << 4) & up_to_rank[rank])) | slot;
        return slots_[slot];
    }

private:
    static constexpr std::array<uint32_t, 8> up_to_rank{0xF,     0xFF,     0xFFF,     0xFFFF,
                                                        0xFFFFF, 0xFFFFFF, 0xFFFFFFF, 0xFFFFFFFF};

    Slots& slots_;
    uint32_t order_ = 0x76543210;
};

}  // namespace oarfish
