#pragma once

#include <array>
#include <span>

#include "oarfish/bits.hpp"

namespace oarfish {

constexpr int max_code_length = 11;

struct CodeLength {
    uint8_t symbol = 0;
    uint8_t bits = 0;  ///< 1 to `max_code_length`.
};

/// At most one code a byte value, held in place: every array of a block has its own code, and most are small.
struct CodeLengths {
    std::array<CodeLength, 256> codes;
    unsigned size = 0;

    [[nodiscard]] std::span<const CodeLength> list() const { return {codes.data(), size}; }
};

/// Reads the description that opens a Huffman array, in any of its three forms. Symbols of one length receive their
/// codes in the order returned. Whether the lengths make a complete code is not tested here.
[[nodiscard]] Decoded<CodeLengths> read_code_lengths(MsbReader& reader);

}  // namespace oarfish
