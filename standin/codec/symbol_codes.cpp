/*
 * Counts the bytes of an array and describes which of them are present as alternating gaps and
 * runs.
 */
#include "standin/codec/symbol_codes.hpp"

#include <algorithm>
#include <array>

namespace standin::codec {

Symbols count_symbols(ByteView data) {
    std::array<unsigned, 256> counts{};
    for (const uint8_t byte : data) ++counts[byte];
    Symbols symbols;
    for (unsigned byte = 0; byte < counts.size(); ++byte) {
        if (counts[byte] > 0) symbols.push_back({byte, counts[byte]});
    }
    return symbols;
}

std::vector<Field> put_range_exponents(MsbWriter& out, const Symbols& symbols, std::span<const unsigned> unary) {
    std::vector<Field> fields;
    std::vector<unsigned> exponents(unary.begin(), unary.end());
    const auto add = [&](unsigned value, unsigned min_width) {
        fields.push_back({value, floor_log2(value)});
        exponents.push_back(floor_log2(value) - min_width);
    };
    unsigned next = 0;
    unsigned run = 0;
    for (const Symbol symbol : symbols) {
        if (symbol.byte != next) {
            if (run > 0) add(run, 0);
            // A gap is stored plus one, so its value is at least 2 and its exponent can drop by 1.
            // Bytes 3, 4, 5 and 9 give gap 4, run 3 and gap 4; the last run is left out, as the
            // symbol count implies it.
            add(symbol.byte - next + 1, 1);
            run = 0;
        }
        ++run;
        next = symbol.byte + 1;
    }

    if (symbols.size() < 256) {
        const size_t bound = 2 * std::min(symbols.size(), 257 - symbols.size());
        const unsigned width = floor_log2(bound - 1) + 1;
        const size_t spare = (size_t{1} << width) - bound;
        const bool is_short = fields.size() < spare;
        // Numbers below `spare` take one bit less. With 5 symbols the bound is 10, so 3 is written
        // in 3 bits and 7 as 13 in 4 bits.
        out.put(fields.size() + (is_short ? 0 : spare), width - is_short);
    }
    for (const unsigned exponent : exponents) out.put_unary(exponent);
    return fields;
}

}  // namespace standin::codec
