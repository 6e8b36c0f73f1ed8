#pragma once

#include <vector>

#include "oarfish/bits.hpp"

namespace oarfish {

constexpr int max_code_length = 11;

struct CodeLength {
    uint8_t symbol = 0;
    uint8_t bits = 0;  ///< 1 to `max_code_length`.
};

/// Reads the description that opens a Huffman array, in any of its three forms. Symbols of one length receive their
/// codes in the order returned. Whether the lengths make a complete code is not tested here.
[[nodiscard]] Decoded<std::vector<CodeLength>> read_code_lengths(MsbReader& reader);

}  // namespace oarfish
