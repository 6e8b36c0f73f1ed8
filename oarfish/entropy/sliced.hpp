#pragma once

#include "oarfish/entropy/array.hpp"

namespace oarfish {

/// Decodes the sliced container at the front of `source` into `outputs`, which together hold at most `limit` bytes.
/// Each output is a row of intervals cut from shared source arrays, so that bytes of like statistics are coded
/// together whichever output they belong to.
[[nodiscard]] Decoded<> decode_sliced_container(Input& source, std::span<EntropyArray> outputs, size_t limit,
                                                int depth = 0);

}  // namespace oarfish
