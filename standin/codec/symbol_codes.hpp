#pragma once

// The two codings that work from byte frequencies, and what they share.

#include <vector>

#include "standin/codec/arrays.hpp"

namespace standin::codec {

/// Each gives an array's payload, or no byte when `data` does not allow the coding.
[[nodiscard]] Bytes huffman_payload(ByteView data, Coding coding);
[[nodiscard]] Bytes tans_payload(ByteView data, Coding coding);

/// A byte that is present, with its count, its code length or its weight.
struct Symbol {
    unsigned byte = 0;
    unsigned value = 0;
};

using Symbols = std::vector<Symbol>;

/// Ascending by byte.
[[nodiscard]] Symbols count_symbols(ByteView data);

/// The low `width` bits of `value`.
struct Field {
    unsigned value = 0;
    unsigned width = 0;
};

/// Writes the number of ranges and all the unary values of a description by ranges: `unary`, one a symbol, then
/// those of the ranges. Returns the ranges' remaining bits, whose place differs between the two codings.
[[nodiscard]] std::vector<Field> put_range_exponents(MsbWriter& out, const Symbols& symbols,
                                                     std::span<const unsigned> unary);

}  // namespace standin::codec
