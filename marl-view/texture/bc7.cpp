/*
 * Decodes one 16-byte BC7 block into 16 RGBA texels. The mode, told by the lowest set bit, selects
 * a row of `modes` with the widths of the fields that follow. `BlockBits` is consumed as those
 * fields are read, so partition, rotation, index swap, endpoints and weights must be taken in just
 * that order. Each texel is then blended between the two endpoints of its subset.
 */
#include "marl-view/texture/bc7.hpp"

#include <bit>
#include <utility>

#include "marl-base/bytes.hpp"

namespace marl::view {
namespace {

/// The extra low bit of every channel of an endpoint.
enum class LowBit { None, PerEndpoint, PerSubset };

/// Field widths are in bits.
struct Mode {
    unsigned subsets;
    // Width of the partition number. Four bits reach just the first 16 entries of the partition
    // tables.
    unsigned partition;
    unsigned rotation;
    unsigned index_swap;
    // Stored bits of each of R, G and B in an endpoint, without the extra low bit.
    unsigned colour;
    // Zero when the block stores no alpha, which makes it opaque.
    unsigned alpha;
    LowBit low_bit;
    unsigned index;
    // Zero when colour and alpha share one set of indices.
    unsigned second_index;
};

// clang-format off
constexpr Mode modes[] = {
    {3, 4, 0, 0, 4, 0, LowBit::PerEndpoint, 3, 0},
    {2, 6, 0, 0, 6, 0, LowBit::PerSubset,   3, 0},
    {3, 6, 0, 0, 5, 0, LowBit::None,        2, 0},
    {2, 6, 0, 0, 7, 0, LowBit::PerEndpoint, 2, 0},
    {1, 0, 2, 1, 5, 6, LowBit::None,        2, 3},
    {1, 0, 2, 0, 7, 8, LowBit::None,        2, 2},
    {1, 0, 0, 0, 7, 7, LowBit::PerEndpoint, 4, 0},
    {2, 6, 0, 0, 5, 5, LowBit::PerEndpoint, 2, 0},
};

/// The subset of each texel, by partition: one bit a texel, then two, from the low end.
constexpr uint16_t two_subsets[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80,
    0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000,
    0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE,
    0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C,
    0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696, 0xA55A,
    0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660,
    0x0272, 0x04E4, 0x4E40, 0x2720, 0xC936, 0x936C, 0x39C6, 0x639C,
    0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};
// Two bits a texel, so texel `i` is found at bit 2 × i.
constexpr uint32_t three_subsets[64] = {
    0xAA685050, 0x6A5A5040, 0x5A5A4200, 0x5450A0A8, 0xA5A50000, 0xA0A05050, 0x5555A0A0, 0x5A5A5050,
    0xAA550000, 0xAA555500, 0xAAAA5500, 0x90909090, 0x94949494, 0xA4A4A4A4, 0xA9A59450, 0x2A0A4250,
    0xA5945040, 0x0A425054, 0xA5A5A500, 0x55A0A0A0, 0xA8A85454, 0x6A6A4040, 0xA4A45000, 0x1A1A0500,
    0x0050A4A4, 0xAAA59090, 0x14696914, 0x69691400, 0xA08585A0, 0xAA821414, 0x50A4A450, 0x6A5A0200,
    0xA9A58000, 0x5090A0A8, 0xA8A09050, 0x24242424, 0x00AA5500, 0x24924924, 0x24499224, 0x50A50A50,
    0x500AA550, 0xAAAA4444, 0x66660000, 0xA5A0A5A0, 0x50A050A0, 0x69286928, 0x44AAAA44, 0x66666600,
    0xAA444444, 0x54A854A8, 0x95809580, 0x96969600, 0xA85454A8, 0x80959580, 0xAA141414, 0x96960000,
    0xAAAA1414, 0xA05050A0, 0xA0A5A5A0, 0x96000000, 0x40804080, 0xA9A8A9A8, 0xAAAAAA44, 0x2A4A5254,
};

/// The texel of a subset whose index is stored without its high bit, by partition. The first subset's is texel 0.
constexpr uint8_t second_anchor_of_two[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15,  2,  8,  2,  2,  8,  8, 15,  2,  8,  2,  2,  8,  8,  2,  2,
    15, 15,  6,  8,  2,  8, 15, 15,  2,  8,  2,  2,  2, 15, 15,  6,
     6,  2,  6,  8, 15, 15,  2,  2, 15, 15, 15, 15, 15,  2,  2, 15,
};
// Used along with `third_anchor` when there are three subsets. A wrong entry would not just spoil
// one texel: it changes how many bits are taken there and so shifts the indices after it.
constexpr uint8_t second_anchor_of_three[64] = {
     3,  3, 15, 15,  8,  3, 15, 15,  8,  8,  6,  6,  6,  5,  3,  3,
     3,  3,  8, 15,  3,  3,  6, 10,  5,  8,  8,  6,  8,  5, 15, 15,
     8, 15,  3,  5,  6, 10,  8, 15, 15,  3, 15,  5, 15, 15, 15, 15,
     3, 15,  5,  5,  5,  8,  5, 10,  5, 10,  8, 13, 15, 12,  3,  3,
};
constexpr uint8_t third_anchor[64] = {
    15,  8,  8,  3, 15, 15,  3,  8, 15, 15, 15, 15, 15, 15, 15,  8,
    15,  8, 15,  3, 15,  8, 15,  8,  3, 15,  6, 10, 15, 15, 10,  8,
    15,  3, 15, 10, 10,  8,  9, 10,  6, 15,  8, 15,  3,  6,  6,  8,
    15,  3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,  3, 15, 15,  8,
};
// clang-format on

constexpr unsigned full_weight = 64;

/// The 128 bits of a block, taken from the low end.
struct BlockBits {
    uint64_t low;
    uint64_t high;

    /// Eight bits at most.
    unsigned take(unsigned count) {
        // Needed for the absent fields of a mode: without it, `high` would be shifted by 64, which
        // is undefined.
        if (count == 0) return 0;
        const auto value = static_cast<unsigned>(low & ((1U << count) - 1));
        // The bits that leave the low end of `high` enter at the top of `low`, so a field may
        // straddle the two halves.
        low = low >> count | high << (64 - count);
        high >>= count;
        return value;
    }
};

struct Partition {
    unsigned subsets;
    unsigned number;

    [[nodiscard]] unsigned subset_of(unsigned texel) const {
        if (subsets == 3) return three_subsets[number] >> (2 * texel) & 3;
        return subsets == 2 ? two_subsets[number] >> texel & 1 : 0;
    }
    [[nodiscard]] bool is_anchor(unsigned texel) const {
        // Texel 0 is an anchor whatever the partition, which is why the tables list only the other
        // subsets.
        if (texel == 0) return true;
        if (subsets == 3) return texel == second_anchor_of_three[number] || texel == third_anchor[number];
        return subsets == 2 && texel == second_anchor_of_two[number];
    }
};

/// Two a subset.
using Endpoints = std::array<Texel, 6>;

Endpoints read_endpoints(BlockBits& bits, const Mode& mode) {
    const unsigned count = 2 * mode.subsets;
    const auto stored_width = [&](unsigned channel) { return channel < 3 ? mode.colour : mode.alpha; };
    Endpoints endpoints{};
    // The block groups the values by channel: red of every endpoint, then green, blue and alpha.
    // The channel loop must therefore be the outer one.
    for (unsigned channel = 0; channel < 4; ++channel) {
        for (unsigned i = 0; i < count; ++i) {
            endpoints[i][channel] = static_cast<uint8_t>(bits.take(stored_width(channel)));
        }
    }

    const unsigned extra = mode.low_bit == LowBit::None ? 0 : 1;
    unsigned low_bit = 0;
    for (unsigned i = 0; i < count; ++i) {
        // With `PerSubset` the bit is read at the even endpoint and kept for the odd one after it.
        // With `None`, `extra` is 0, nothing is taken and the bit stays 0.
        if (mode.low_bit == LowBit::PerEndpoint || i % 2 == 0) low_bit = bits.take(extra);
        for (unsigned channel = 0; channel < 4; ++channel) {
            const unsigned width = stored_width(channel) + extra;
            // The value is moved to the top of the byte and its high bits are repeated below, so
            // that the largest value becomes 255. Stored bits 1010 with low bit 1 make 10101, or
            // 21; 21 << 3 = 168, 168 >> 5 = 5, and the result is 173.
            const unsigned high_bits = (unsigned{endpoints[i][channel]} << extra | low_bit) << (8 - width);
            endpoints[i][channel] = static_cast<uint8_t>(high_bits | high_bits >> width);
        }
        // Must come after the widening, which leaves a meaningless value in an alpha that has no
        // stored bits.
        if (mode.alpha == 0) endpoints[i][3] = 255;
    }
    return endpoints;
}

/// The share of the second endpoint in each texel, out of `full_weight`.
using Weights = std::array<uint8_t, 16>;

Weights read_weights(BlockBits& bits, unsigned index_width, Partition partition) {
    const unsigned last = (1U << index_width) - 1;
    Weights weights;
    for (unsigned texel = 0; texel < weights.size(); ++texel) {
        // The missing high bit of an anchor counts as 0, so its index lies in the lower half of
        // the range. In mode 6 this makes the fields add up: 7 bits of mode, 56 of endpoints, 2
        // low bits and 63 of indices are 128.
        const unsigned index = bits.take(index_width - (partition.is_anchor(texel) ? 1 : 0));
        // Rounds to the nearest: two-bit indices give the weights 0, 21, 43 and 64.
        weights[texel] = static_cast<uint8_t>((index * full_weight + last / 2) / last);
    }
    return weights;
}

}  // namespace

BlockTexels decode_bc7_block(const uint8_t* block) {
    // The reserved mode has no set bit in the first byte; `countr_zero` would return 8, past the
    // end of `modes`.
    if (block[0] == 0) return {};
    BlockBits bits{load<uint64_t>(block), load<uint64_t>(block + 8)};
    const auto mode_number = static_cast<unsigned>(std::countr_zero(block[0]));
    const Mode& mode = modes[mode_number];
    // Drops the zeros of the mode and the one that ends them.
    bits.take(mode_number + 1);

    const Partition partition{mode.subsets, bits.take(mode.partition)};
    const unsigned rotation = bits.take(mode.rotation);
    const bool swapped = bits.take(mode.index_swap) != 0;
    const Endpoints endpoints = read_endpoints(bits, mode);
    Weights colour_weights = read_weights(bits, mode.index, partition);
    // A shared set is copied and not read again, as it takes no further bits.
    Weights alpha_weights = mode.second_index == 0 ? colour_weights : read_weights(bits, mode.second_index, partition);
    // The swap lets colour have the second set: in mode 4 that gives it the three-bit indices and
    // leaves alpha the two-bit ones.
    if (swapped) std::swap(colour_weights, alpha_weights);

    BlockTexels texels;
    for (unsigned i = 0; i < texels.size(); ++i) {
        const Texel* ends = &endpoints[2 * partition.subset_of(i)];
        for (unsigned channel = 0; channel < 4; ++channel) {
            const unsigned weight = channel < 3 ? colour_weights[i] : alpha_weights[i];
            const unsigned sum = ends[0][channel] * (full_weight - weight) + ends[1][channel] * weight;
            // Adding half of 64 rounds to the nearest: from 0 to 255 with weight 21, (5355 + 32) /
            // 64 = 84.
            texels[i][channel] = static_cast<uint8_t>((sum + full_weight / 2) / full_weight);
        }
        // Rotations 1, 2 and 3 exchange alpha with red, green and blue. This follows the blending
        // because the weights belong to the channels as they are stored.
        if (rotation != 0) std::swap(texels[i][3], texels[i][rotation - 1]);
    }
    return texels;
}

}  // namespace marl::view
