#pragma once

#include "oarfish/input.hpp"

namespace oarfish {

/// A canonical Huffman code whose symbols are dealt in turn to three bit streams.
/// With `split`, each half of the output has three streams of its own.
[[nodiscard]] Decoded<> decode_huffman_array(Input payload, Output output, bool split);

}  // namespace oarfish
