#include "oarfish/entropy/symbol_ranges.hpp"

#include <algorithm>
#include <bit>
#include <numeric>

namespace oarfish {
namespace {

constexpr unsigned alphabet_size = 256;
constexpr unsigned max_gap_exponent = 7;
constexpr unsigned max_run_exponent = 8;

/// The bits of `word` in the opposite order.
constexpr uint32_t reverse_bits(uint32_t word) {
    word = std::byteswap(word);
    word = (word >> 4 & 0x0F0F0F0F) | (word & 0x0F0F0F0F) << 4;
    word = (word >> 2 & 0x33333333) | (word & 0x33333333) << 2;
    return (word >> 1 & 0x55555555) | (word & 0x55555555) << 1;
}

/// Unary values are a bit or two long, so all those that one look at the stream holds are taken from it. Reversed,
/// that look has its next bit at the bottom: each value then ends at the lowest one left, which clearing it reveals
/// in two steps, where counting leading zeros and shifting them out would take twice as long from value to value.
Decoded<> read_unary_values(MsbReader& reader, std::span<unsigned> values) {
    for (size_t i = 0; i < values.size();) {
        MARL_TRY(values[i], read_unary(reader));
        ++i;
        unsigned used = 0;
        for (uint32_t ones = reverse_bits(reader.peek(32)); ones != 0 && i < values.size(); ++i) {
            const auto end = static_cast<unsigned>(std::countr_zero(ones));
            values[i] = end - used;
            used = end + 1;
            ones &= ones - 1;
        }
        reader.skip(used);
    }
    return {};
}

/// Appends the `count` symbols from `first` on, which the caller has checked to end by 256.
void append_run(Symbols& symbols, unsigned& size, unsigned first, unsigned count) {
    std::iota(symbols.begin() + size, symbols.begin() + size + count, static_cast<uint8_t>(first));
    size += count;
}

}  // namespace

Decoded<RangeExponents> read_range_exponents(MsbReader& reader, unsigned symbol_count) {
    const unsigned bound = 2 * std::min(symbol_count, alphabet_size + 1 - symbol_count);
    const unsigned range_count = symbol_count == alphabet_size ? 0 : read_truncated_binary(reader, bound);
    RangeExponents exponents{std::vector<unsigned>(symbol_count), std::vector<unsigned>(range_count)};
    MARL_TRY(read_unary_values(reader, exponents.per_symbol));
    MARL_TRY(read_unary_values(reader, exponents.per_range));
    return exponents;
}

Decoded<Symbols> decode_symbol_ranges(MsbReader& reader, unsigned count, std::span<const unsigned> exponents) {
    Symbols symbols;
    unsigned size = 0;  // At most `next`: the runs ascend, and each is checked to end by 256.
    unsigned next = 0;
    if (exponents.size() % 2 == 1) {
        if (exponents[0] > max_gap_exponent) return corrupt("symbol range: initial gap exponent");
        next = read_gap(reader, exponents[0]);
    }
    for (size_t i = exponents.size() % 2; i < exponents.size(); i += 2) {
        if (exponents[i] > max_run_exponent) return corrupt("symbol range: count exponent");
        const unsigned end = next + (1U << exponents[i]) + reader.read(exponents[i]);
        if (exponents[i + 1] > max_gap_exponent) return corrupt("symbol range: gap exponent");
        if (end > alphabet_size) return corrupt("symbol range beyond 255");
        append_run(symbols, size, next, end - next);
        next = end + read_gap(reader, exponents[i + 1]);
    }
    // The last run is implied by the count.
    if (size >= count || next + count - size > alphabet_size) return corrupt("symbol range: inconsistent");
    append_run(symbols, size, next, count - size);
    return symbols;
}

}  // namespace oarfish
