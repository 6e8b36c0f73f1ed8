#include "oarfish/entropy/code_lengths.hpp"

#include <algorithm>

#include "oarfish/entropy/symbol_ranges.hpp"

namespace oarfish {
namespace {

using CodeLengths = std::vector<CodeLength>;

Decoded<CodeLengths> read_sparse(MsbReader& reader) {
    CodeLengths codes(reader.read(8));
    if (codes.empty()) return corrupt("huffman: empty sparse description");
    if (codes.size() == 1) return corrupt("huffman: single-symbol description is not supported");
    const unsigned width = reader.read(3);
    if (width > 4) return corrupt("huffman: sparse length width");
    for (CodeLength& code : codes) {
        code.symbol = static_cast<uint8_t>(reader.read(8));
        code.bits = static_cast<uint8_t>(reader.read(width) + 1);
        if (code.bits > max_code_length) return corrupt("huffman: sparse code length");
    }
    return codes;
}

Decoded<unsigned> read_doubled_gamma(MsbReader& reader) {
    const unsigned zeros = reader.leading_zeros();
    if (zeros >= 8) return corrupt("doubled-gamma code starts with eight zero bits");
    reader.skip(zeros + 1);
    return read_gap(reader, zeros);
}

/// `average` is the running mean of the lengths, in quarters of a bit; a length is coded as its distance from it.
Decoded<uint8_t> read_dense_length(MsbReader& reader, unsigned low_bits, int& average) {
    const unsigned zeros = reader.leading_zeros();
    if (zeros == 32) return corrupt("too many leading zero bits");
    if (zeros > 20U >> low_bits) return corrupt("huffman: dense code too long");
    reader.skip(zeros + 1);
    const int length = unzigzag(zeros << low_bits | reader.read(low_bits)) + ((average + 2) >> 2);
    if (length < 1 || length > max_code_length) return corrupt("huffman: dense code length out of range");
    average = length + ((3 * average + 2) >> 2);
    return static_cast<uint8_t>(length);
}

Decoded<CodeLengths> read_dense(MsbReader& reader) {
    const unsigned low_bits = reader.read(2);
    CodeLengths codes;
    int average = 32;
    unsigned symbol = 0;
    for (bool has_gap = reader.read(1) == 0; symbol < 256; has_gap = true) {
        if (has_gap) {
            MARL_TRY(const unsigned gap, read_doubled_gamma(reader));
            symbol += gap;
            if (symbol >= 256) break;
        }
        MARL_TRY(const unsigned count, read_doubled_gamma(reader));
        if (symbol + count > 256) return corrupt("huffman: dense group beyond 255");
        for (unsigned i = 0; i < count; ++i) {
            MARL_TRY(const uint8_t bits, read_dense_length(reader, low_bits, average));
            codes.push_back({static_cast<uint8_t>(symbol++), bits});
        }
    }
    if (symbol != 256 || codes.size() < 2) return corrupt("huffman: dense description inconsistent");
    return codes;
}

Decoded<CodeLengths> read_ranges(MsbReader& reader) {
    const unsigned low_bits = reader.read(2);
    const unsigned count = reader.read(8) + 1;
    MARL_TRY(const RangeExponents exponents, read_range_exponents(reader, count));
    const auto too_large = [](unsigned value) { return value >= 256; };
    if (std::ranges::any_of(exponents.per_symbol, too_large) || std::ranges::any_of(exponents.per_range, too_large)) {
        return corrupt("huffman: unary count >= 256");
    }

    CodeLengths codes(count);
    int average = 30;
    for (unsigned i = 0; i < count; ++i) {
        const int step = unzigzag(exponents.per_symbol[i] << low_bits | reader.read(low_bits));
        const int length = (average >> 2) + step + 1;
        if (length < 1 || length > max_code_length) return corrupt("huffman: code length out of range");
        codes[i].bits = static_cast<uint8_t>(length);
        average += step;
    }
    MARL_TRY(const auto symbols, decode_symbol_ranges(reader, count, exponents.per_range));
    for (unsigned i = 0; i < count; ++i) codes[i].symbol = symbols[i];
    return codes;
}

}  // namespace

Decoded<CodeLengths> read_code_lengths(MsbReader& reader) {
    switch (reader.read(2)) {
        case 0: return read_sparse(reader);
        case 1: return read_dense(reader);
        case 2: return read_ranges(reader);
        default: return corrupt("huffman: invalid description selector");
    }
}

}  // namespace oarfish
