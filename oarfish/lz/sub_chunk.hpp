#pragma once

#include "oarfish/input.hpp"

namespace oarfish {

/// Where an LZ sub-chunk goes in the output buffer. At least `initial_distance` decoded bytes lie between `window`
/// and `start`, so the distance that every codec starts with is always a valid one.
struct SubChunk {
    const uint8_t* window = nullptr;  ///< Matches may not reach before it.
    uint8_t* first = nullptr;
    uint8_t* start = nullptr;  ///< Where decoding starts: `first`, or after the raw prefix.
    uint8_t* end = nullptr;
    unsigned mode = 0;  ///< How literals are coded; within the codec's range.

    [[nodiscard]] size_t size() const { return static_cast<size_t>(end - first); }
};

constexpr size_t initial_distance = 8;

/// Each writes exactly the bytes from `start` to `end`, from the whole of `payload`.
[[nodiscard]] Decoded<> decode_kraken(Input payload, const SubChunk& sub_chunk);
[[nodiscard]] Decoded<> decode_mermaid(Input payload, const SubChunk& sub_chunk);
[[nodiscard]] Decoded<> decode_leviathan(Input payload, const SubChunk& sub_chunk);

}  // namespace oarfish
