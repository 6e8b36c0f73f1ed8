#pragma once

#include <cstdint>
#include <span>

#include "oarfish/error.hpp"

namespace oarfish {

/// Decodes Kraken, Mermaid and Leviathan blocks from `source` until `destination` is full, and returns the number of
/// source bytes they took. Any input is safe: nothing outside the two spans is touched, and neither needs padding.
/// After a failure the content of `destination` is unspecified. No state is kept, so threads may call it at once.
[[nodiscard]] Decoded<size_t> decompress(std::span<const uint8_t> source, std::span<uint8_t> destination);

}  // namespace oarfish
