#pragma once

#include <array>
#include <vector>

#include "oarfish/bits.hpp"

namespace oarfish {

/// The unary values that open a description by symbol ranges, in Huffman and tANS arrays alike.
struct RangeExponents {
    std::vector<unsigned> per_symbol;  ///< The high part of each symbol's code length or weight.
    std::vector<unsigned> per_range;   ///< For `decode_symbol_ranges`.
};

/// `symbol_count` is 1 to 256.
[[nodiscard]] Decoded<RangeExponents> read_range_exponents(MsbReader& reader, unsigned symbol_count);

/// Room for every symbol of the alphabet, of which a description uses the first few.
using Symbols = std::array<uint8_t, 256>;

/// The `count` symbols that are present, ascending, from runs and gaps whose widths `exponents` gives: the first
/// `count` of the array.
[[nodiscard]] Decoded<Symbols> decode_symbol_ranges(MsbReader& reader, unsigned count,
                                                    std::span<const unsigned> exponents);

/// The value 1 to 510 whose `exponent` (0 to 7) is already known.
[[nodiscard]] inline unsigned read_gap(MsbReader& reader, unsigned exponent) {
    return (2U << exponent) - 1 + reader.read(exponent + 1);
}

}  // namespace oarfish
