#include "oarfish/entropy/symbol_ranges.hpp"

#include <algorithm>

namespace oarfish {
namespace {

constexpr unsigned alphabet_size = 256;
constexpr unsigned max_gap_exponent = 7;
constexpr unsigned max_run_exponent = 8;

}  // namespace

Decoded<RangeExponents> read_range_exponents(MsbReader& reader, unsigned symbol_count) {
    const unsigned bound = 2 * std::min(symbol_count, alphabet_size + 1 - symbol_count);
    const unsigned range_count = symbol_count == alphabet_size ? 0 : read_truncated_binary(reader, bound);
    RangeExponents exponents{std::vector<unsigned>(symbol_count), std::vector<unsigned>(range_count)};
    for (auto* values : {&exponents.per_symbol, &exponents.per_range}) {
        for (unsigned& value : *values) {
            MARL_TRY(value, read_unary(reader));
        }
    }
    return exponents;
}

Decoded<std::vector<uint8_t>> decode_symbol_ranges(MsbReader& reader, unsigned count,
                                                   std::span<const unsigned> exponents) {
    std::vector<uint8_t> symbols;
    symbols.reserve(count);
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
        while (next < end) symbols.push_back(static_cast<uint8_t>(next++));
        next += read_gap(reader, exponents[i + 1]);
    }
    // The last run is implied by the count.
    if (symbols.size() >= count || next + count - symbols.size() > alphabet_size) {
        return corrupt("symbol range: inconsistent");
    }
    while (symbols.size() < count) symbols.push_back(static_cast<uint8_t>(next++));
    return symbols;
}

}  // namespace oarfish
