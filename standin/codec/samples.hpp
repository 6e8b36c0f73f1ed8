#pragma once

#include "marl-base/bytes.hpp"

namespace standin::codec {

/// Data that gives a compressor something of everything: skewed literals, runs, and repeats near and far, short and
/// long. The same for the same arguments. Its bytes take `alphabet` distinct values at most, 1 to 256.
[[nodiscard]] marl::Bytes sample_data(size_t size, uint32_t seed, unsigned alphabet = 256);

}  // namespace standin::codec
