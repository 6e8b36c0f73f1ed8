/*
 * Codes an array with five interleaved tANS states. tans_payload counts the bytes, scales the
 * counts to weights that fill the table, and writes a description of them, either listed or by
 * ranges. assign_states then spreads the table's states over the bytes, and code_streams walks the
 * data backwards through them. The last five bytes are not coded as symbols: they serve as the
 * starting states, so they are left out of the counts.
 */
#include <algorithm>
#include <array>

#include "standin/codec/symbol_codes.hpp"

namespace standin::codec {
namespace {

constexpr size_t state_count = 5;

/// Per byte, its states in the order of their ranks.
using StateLists = std::array<std::vector<unsigned>, 256>;

Symbols scale_to_table(Symbols symbols, size_t total, unsigned table_size) {
    unsigned sum = 0;
    for (Symbol& symbol : symbols) {
        // The product is taken in size_t so that it cannot overflow 32 bits. A present byte keeps
        // at least one state, which can push the sum above the table size.
        symbol.value = std::max(1U, static_cast<unsigned>(size_t{symbol.value} * table_size / total));
        sum += symbol.value;
    }
    // The largest weights pay for the excess: counts 997, 1, 1, 1 in a table of 256 first give
    // 255, 1, 1, 1 and end as 253, 1, 1, 1. With no more symbols than states, no weight falls to
    // 0.
    for (; sum > table_size; --sum) --std::ranges::max_element(symbols, {}, &Symbol::value)->value;
    std::ranges::max_element(symbols, {}, &Symbol::value)->value += table_size - sum;
    return symbols;
}

void describe_listed(MsbWriter& out, Symbols weights, unsigned table_log2) {
    std::ranges::stable_sort(weights, {}, &Symbol::value);
    out.put(weights.size() - 2, 3);
    out.put(table_log2, 4);
    for (size_t i = 0; i < weights.size(); ++i) {
        out.put(weights[i].byte, 8);
        // Sorted weights are written as differences. The last needs none, being what is left of
        // the table: 3, 10 and 243 in 256 are written as 3 and 7.
        if (i + 1 < weights.size()) out.put(weights[i].value - (i > 0 ? weights[i - 1].value : 0), table_log2);
    }
}

void describe_ranges(MsbWriter& out, const Symbols& weights, unsigned base_width) {
    std::vector<Field> coded;
    std::vector<unsigned> unary;
    int running = 6;
    for (const Symbol symbol : weights) {
        const int value = static_cast<int>(symbol.value) - 1;
        const int expected = running / 4;
        // Values up to twice the expected one are coded by their distance from it, and larger ones
        // as they are, so the two cases never share a code.
        const unsigned biased =
            (value <= 2 * expected ? zigzag(value - expected) : symbol.value - 1) + (1U << base_width);
        coded.push_back({biased, floor_log2(biased)});
        unary.push_back(floor_log2(biased) - base_width);
        // The cap keeps one large weight from raising the expectation by more than its own share.
        // At 6 the expected value is 1, so a weight of 5 moves `running` only to 7.
        running += std::min(value, 2 * expected) - expected;
    }
    out.put(base_width, 3);
    out.put(weights.size() - 1, 8);
    // put_range_exponents writes all unary parts before the loop starts, so the remaining bits of
    // the ranges, then of the weights, follow them.
    for (const Field field : put_range_exponents(out, weights, unary)) out.put(field.value, field.width);
    for (const Field field : coded) out.put(field.value, field.width);
}

StateLists assign_states(const Symbols& weights) {
    std::array<Bytes, 5> regions;  // The fifth is for the symbols of weight 1.
    unsigned turn = 0;
    for (const auto [byte, weight] : weights) {
        // Weights 3, 1 and 4 for bytes a, b and c give a the states 0, 2, 4, c the states 1, 3, 5,
        // 6 and b the state 7.
        for (unsigned i = 0; i < weight; ++i)
            regions[weight == 1 ? 4 : turn++ % 4].push_back(static_cast<uint8_t>(byte));
    }
    StateLists states;
    unsigned state = 0;
    for (const Bytes& region : regions) {
        for (const uint8_t byte : region) states[byte].push_back(state++);
    }
    return states;
}

/// Runs the states backwards from the last five bytes, then writes what they shed in the order it will be read.
Bytes code_streams(ByteView data, const StateLists& lists, unsigned table_log2) {
    std::vector<Field> shed(data.size() - state_count);
    std::array<unsigned, state_count> states{};
    // A byte is a valid state as it stands, since the table has at least 256.
    std::ranges::copy(data.last(state_count), states.begin());
    for (size_t i = shed.size(); i-- > 0;) {
        const std::vector<unsigned>& list = lists[data[i]];
        unsigned& state = states[i % state_count];
        unsigned rank = state + (1U << table_log2);
        // Halving ends with a rank from the weight up to just below twice it. With a table of 256,
        // weight 3 and state 100, 356 is halved six times to 5, sheds its low six bits, 36, and
        // picks entry 2.
        for (shed[i].value = rank; rank >= 2 * list.size(); rank /= 2) ++shed[i].width;
        state = list[rank - list.size()];
    }

    FacingStreams<LsbWriter> streams;
    for (size_t i = 0; i < state_count; ++i) streams.in_turn(i).put(states[i], table_log2);
    for (size_t i = 0; i < shed.size(); ++i) streams.in_turn(i / state_count).put(shed[i].value, shed[i].width);
    return streams.bytes();
}

}  // namespace

Bytes tans_payload(ByteView data, Coding coding) {
    if (data.size() <= state_count) return {};
    const Symbols counts = count_symbols(data.first(data.size() - state_count));
    const bool listed = coding == Coding::ListedTans;
    if (counts.size() < 2 || (listed && counts.size() > 9)) return {};

    // The table has 256 to 2048 states: 3000 bytes give 11 - 1 = 10, so 1024.
    const unsigned table_log2 = std::clamp(floor_log2(data.size()), 9U, 12U) - 1;
    const Symbols weights = scale_to_table(counts, data.size() - state_count, 1U << table_log2);
    MsbWriter description;
    description.put(table_log2 - 8, 3);
    description.put(!listed, 1);
    if (listed) {
        describe_listed(description, weights, table_log2);
    } else {
        describe_ranges(description, weights, static_cast<unsigned>(data.size() % 4));
    }
    Bytes payload = description.bytes();
    put_bytes(payload, code_streams(data, assign_states(weights), table_log2));
    return payload;
}

}  // namespace standin::codec
