/*
 * Decodes an array in two stages: a bit-packed description gives the weights of the symbols, which
 * `spread` turns into a lookup table, and five states then walk that table, each step giving one
 * byte and the next state. The weights must sum to exactly the table's size, because `spread`
 * fills one entry per slot and does not check again. The streams start at the first whole byte
 * after the description.
 */
#include "oarfish/entropy/tans.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

#include "oarfish/entropy/symbol_ranges.hpp"

namespace oarfish {
namespace {

constexpr unsigned min_size_log2 = 8;
constexpr unsigned max_size_log2 = 11;
constexpr unsigned max_weight_width = 15;
constexpr size_t state_count = 5;
constexpr unsigned region_count = 4;
// Both kinds of table have this many spare entries at the end, since `put_run` reads and writes
// whole batches.
constexpr size_t batch_size = 4;

struct Weight {
    uint8_t symbol;
    unsigned slots;
};

/// Ascending by symbol, and summing to the table's size.
using Weights = std::vector<Weight>;

// The next state is `base` plus the next `bits` bits of the stream. `put_run` handles an entry as
// one 32-bit word, so it must stay four bytes long.
struct Entry {
    uint16_t base;
    uint8_t symbol;
    uint8_t bits;
};

using Table = std::array<Entry, (1U << max_size_log2) + batch_size>;
using States = std::array<uint32_t, state_count>;

/// A symbol of weight w takes the ranks w to 2w - 1, and but for the symbol an entry depends only on its rank and on
/// the size of the table.
constexpr auto entries_by_rank = [] {
    std::array<std::array<Entry, (2U << max_size_log2) + batch_size>, max_size_log2 - min_size_log2 + 1> tables{};
    for (unsigned size_log2 = min_size_log2; size_log2 <= max_size_log2; ++size_log2) {
        const unsigned size = 1U << size_log2;
        for (unsigned rank = 1; rank < 2 * size; ++rank) {
            // In a table of 256, a symbol of weight 2 has ranks 2 and 3. Both take 7 bits, with
            // bases 256 - 256 = 0 and 384 - 256 = 128, so together they reach each state once.
            const auto bits = static_cast<uint8_t>(size_log2 + 1 - std::bit_width(rank));
            tables[size_log2 - min_size_log2][rank] = {static_cast<uint16_t>((rank << bits) - size), 0, bits};
        }
    }
    return tables;
}();

Decoded<Weights> read_listed_weights(MsbReader& reader, unsigned size_log2) {
    const unsigned size = 1U << size_log2;
    const unsigned explicit_count = reader.read(3) + 1;
    const unsigned width = reader.read(4);
    if (width == 0 || width > size_log2) return corrupt("tans: sparse weight width");

    Weights weights;
    std::bitset<256> listed;
    unsigned slots = 0;
    unsigned sum = 0;
    // Weights are coded as increases, and the last is what remains: in a table of 256, increases
    // of 10 and 20 give weights 10 and 30, then 256 - 40 = 216. The last may not be smaller than
    // the one before it.
    for (unsigned i = 0; i <= explicit_count; ++i) {
        const auto symbol = static_cast<uint8_t>(reader.read(8));
        if (listed[symbol]) return corrupt("tans: repeated symbol");
        listed[symbol] = true;
        if (i < explicit_count) {
            slots += reader.read(width);
            if (slots == 0) return corrupt("tans: zero weight");
            sum += slots;
            if (sum >= size) return corrupt("tans: weights exceed table size");
        } else {
            if (size - sum < std::max(slots, 2U)) return corrupt("tans: last weight");
            slots = size - sum;
        }
        weights.push_back({symbol, slots});
    }
    // The list came in order of weight, but `spread` deals slots in order of symbol.
    std::ranges::stable_sort(weights, {}, &Weight::symbol);
    return weights;
}

Decoded<Weights> read_ranged_weights(MsbReader& reader, unsigned size_log2) {
    const unsigned size = 1U << size_log2;
    const unsigned base_width = reader.read(3);
    const unsigned count = reader.read(8) + 1;
    if (count == 1) return corrupt("tans: fewer than two symbols");
    MARL_TRY(const RangeExponents exponents, read_range_exponents(reader, count));
    MARL_TRY(const auto symbols, decode_symbol_ranges(reader, count, exponents.per_range));

    Weights weights(count);
    unsigned average = 6;  // In quarters.
    unsigned sum = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned width = base_width + exponents.per_symbol[i];
        if (width > max_weight_width) return corrupt("tans: weight width");
        // Each exponent continues where the one below it stops: with a base width of 2, exponent 0
        // covers 0 to 3 and exponent 1 covers 4 to 11.
        unsigned value = reader.read(width) + (1U << width) - (1U << base_width);
        // Small values zigzag round the prediction, which keeps them between 0 and twice the prediction.
        const unsigned predicted = average / 4;
        if (value <= 2 * predicted) value = static_cast<unsigned>(static_cast<int>(predicted) + unzigzag(value));
        weights[i] = {symbols[i], value + 1};
        sum += value + 1;
        if (sum > size) return corrupt("tans: weights exceed table size");
        // A deviation moves the prediction by a quarter of itself, and a large value counts as
        // twice the prediction at most. From 6, a value of 5 adds only 1. A negative difference
        // wraps, and the addition wraps it back.
        average += std::min(value, 2 * predicted) - predicted;
    }
    if (sum != size) return corrupt("tans: weights do not fill the table");
    return weights;
}

/// Writes the entries of `count` ranks in a row, in whole batches: most runs are shorter than one, and a loop on their
/// length would cost a branch misprediction each. The next run overwrites the excess.
void put_run(Entry* out, const Entry* by_rank, unsigned count, uint8_t symbol) {
    using Batch [[gnu::vector_size(batch_size * sizeof(Entry))]] = uint32_t;
    // The entries by rank have symbol 0, so a bitwise or is enough to set it.
    const auto symbol_bits = std::bit_cast<uint32_t>(Entry{.symbol = symbol});
    size_t i = 0;
    do {
        Batch batch;
        std::memcpy(&batch, by_rank + i, sizeof batch);
        batch |= symbol_bits;
        std::memcpy(out + i, &batch, sizeof batch);
        i += batch_size;
    } while (i < count);
}

/// The slots of the symbols are dealt in turn to four regions; those of weight 1 end the table instead.
void spread(const Weights& weights, unsigned size_log2, Table& table) {
    const Entry* by_rank = entries_by_rank[size_log2 - min_size_log2].data();
    std::array<unsigned, 256> next_rank;
    // Ranks are handed out upwards from the weight, in the order of the table.
    for (const auto [symbol, slots] : weights) next_rank[symbol] = slots;

    Entry* out = table.data();
    for (unsigned region = 0; region < region_count; ++region) {
        // Starting at 3 - region makes the quotient rise once for each slot that falls to this
        // region. A first symbol of 5 slots gets 2, 1, 1 and 1 entries, and the next symbol goes
        // on from region 1.
        unsigned turn = region_count - 1 - region;
        for (const auto [symbol, slots] : weights) {
            const unsigned next_turn = turn + (slots == 1 ? 0 : slots);
            const unsigned count = next_turn / region_count - turn / region_count;
            put_run(out, by_rank + next_rank[symbol], count, symbol);
            out += count;
            next_rank[symbol] += count;
            turn = next_turn;
        }
    }
    // An entry is written for each symbol but kept only for weight 1, where `out` moves on. A last
    // one that is not kept may land in the spare entries.
    for (const auto [symbol, slots] : weights) {
        *out = {0, symbol, static_cast<uint8_t>(size_log2)};
        out += slots == 1;
    }
}

/// Steps the first `count` states once each, on one window of the stream.
template <class Reader>
[[gnu::always_inline]] inline void step(Reader& stream, const Table& table, States& states, uint8_t* out,
                                        size_t count) {
    // Five steps use at most 5 * 11 = 55 bits, so one 64-bit window serves them all.
    uint64_t bits = stream.window();
#pragma GCC unroll 5
    for (size_t i = 0; i < state_count; ++i) {
        if (i == count) break;
        const Entry entry = table[states[i]];
        out[i] = entry.symbol;
        states[i] = entry.base + static_cast<uint32_t>(bits & ((1U << entry.bits) - 1));
        bits >>= entry.bits;
        stream.skip(entry.bits);
    }
}

Decoded<> decode_streams(Input bytes, const Table& table, unsigned size_log2, Output output) {
    LsbReader forward(bytes);
    BackwardLsbReader backward(bytes);
    // A braced list is evaluated from left to right, which fixes the order of the reads: states 0,
    // 2 and 4 come from the front, 1 and 3 from the back.
    States states{forward.read(size_log2), backward.read(size_log2), forward.read(size_log2), backward.read(size_log2),
                  forward.read(size_log2)};

    uint8_t* out = output.data();
    // The caller has checked that the output holds at least five bytes, so this cannot wrap.
    size_t left = output.size() - state_count;
    for (; left >= 2 * state_count; left -= 2 * state_count, out += 2 * state_count) {
        step(forward, table, states, out, state_count);
        step(backward, table, states, out + state_count, state_count);
    }
    // Up to nine bytes remain: with 7 left, five come from the front stream and two from the back.
    step(forward, table, states, out, left);
    if (left > state_count) step(backward, table, states, out + state_count, left - state_count);

    // The final states are the last five bytes.
    out += left;
#pragma GCC unroll 5
    for (const uint32_t state : states) {
        // In tables larger than 256 a state can exceed a byte.
        if (state > 255) return corrupt("tans: final state is not a byte");
        *out++ = static_cast<uint8_t>(state);
    }
    // The readers started at opposite ends and must together account for each byte.
    if (forward.bytes_consumed() + backward.bytes_consumed() != bytes.size()) {
        return corrupt("tans: bit streams not exactly consumed");
    }
    return {};
}

}  // namespace

Decoded<> decode_tans_array(Input payload, Output output) {
    if (output.size() < state_count || payload.size() < 8) return corrupt("tans: array too small");
    MsbReader description(payload);
    if (description.read(1) != 0) return corrupt("tans: reserved bit set");
    const unsigned size_log2 = min_size_log2 + description.read(2);
    const bool by_ranges = description.read(1) != 0;
    MARL_TRY(const Weights weights,
             by_ranges ? read_ranged_weights(description, size_log2) : read_listed_weights(description, size_log2));
    // Whole bytes are removed, so unused bits in the description's last byte are dropped.
    if (!take(payload, description.bytes_consumed())) return corrupt("tans: table runs past the array");
    if (payload.empty()) return corrupt("tans: no payload");

    Table table;
    spread(weights, size_log2, table);
    return decode_streams(payload, table, size_log2, output);
}

}  // namespace oarfish
