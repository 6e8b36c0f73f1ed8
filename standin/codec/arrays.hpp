#pragma once

#include <span>

#include "standin/codec/bit_writer.hpp"

namespace standin::codec {

/// How an array is coded. Where the data does not allow a coding, or it would not be smaller, the array is stored.
enum class Coding {
    Stored,
    SparseHuffman,
    DenseHuffman,
    RangesHuffman,
    SplitHuffman,
    ListedTans,  ///< Nine distinct bytes at most.
    RangesTans,
    Rle,
    NestedRle,
    Concatenated,
    Sliced,
    PackedSliced,
};

constexpr int coding_count = static_cast<int>(Coding::PackedSliced) + 1;

/// `Long` leaves the first byte's top bit clear, where the format gives that bit another meaning.
enum class HeaderForm { Shortest, Long };

/// Appends `data` as an entropy-coded array.
void put_array(Bytes& out, ByteView data, Coding coding, HeaderForm form = HeaderForm::Shortest);

/// Appends `lanes` as one sliced container.
void put_lanes(Bytes& out, std::span<const Bytes> lanes, Coding coding);

}  // namespace standin::codec
