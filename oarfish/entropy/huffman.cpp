#include "oarfish/entropy/huffman.hpp"

#include <algorithm>
#include <array>

#include "oarfish/entropy/code_lengths.hpp"

namespace oarfish {
namespace {

constexpr unsigned table_size = 1U << max_code_length;
constexpr size_t symbols_per_window = 5;  // 55 of the 57 bits that a reader's window holds.

/// Indexed by the next bits of a stream. The low byte is the code's length, so that a shift takes the entry as it is,
/// and the high byte the symbol.
using Table = std::array<uint16_t, table_size>;

constexpr Table bit_reversed = [] {
    Table table{};
    for (unsigned i = 1; i < table_size; ++i) {
        table[i] = static_cast<uint16_t>(table[i / 2] / 2 | (i % 2) * (table_size / 2));
    }
    return table;
}();

Decoded<> build_table(std::span<const CodeLength> codes, Table& table) {
    std::array<unsigned, max_code_length + 2> first{};
    unsigned space = 0;
    for (const CodeLength code : codes) {
        ++first[code.bits + 1];
        space += table_size >> code.bits;
    }
    if (space > table_size) return corrupt("huffman: code space overfull");
    if (space < table_size) return corrupt("huffman: code space not full");

    std::array<uint8_t, 256> by_length;
    for (size_t bits = 1; bits < first.size(); ++bits) first[bits] += first[bits - 1];
    auto next = first;
    for (const CodeLength code : codes) by_length[next[code.bits]++] = code.symbol;

    // The table for codes one bit longer is the shorter one twice, with the new codes in the gaps.
    table[0] = 0;
    unsigned position = 0;
    for (unsigned bits = 1; bits <= max_code_length; ++bits) {
        const unsigned half = 1U << (bits - 1);
        std::copy_n(table.begin(), half, table.begin() + half);
        for (unsigned i = first[bits]; i < first[bits + 1]; ++i, position += table_size >> bits) {
            table[bit_reversed[position]] = static_cast<uint16_t>(by_length[i] << 8 | bits);
        }
    }
    return {};
}

/// Decodes `count` symbols from one window of the stream into every third byte of `out`.
template <size_t count, class Reader>
[[gnu::always_inline]] inline void decode_symbols(Reader& stream, const Table& table, uint8_t* out) {
    uint64_t bits = stream.window();
    unsigned sum = 0;
#pragma GCC unroll 5
    for (size_t i = 0; i < count; ++i) {
        const unsigned entry = table[bits % table_size];
        bits >>= entry % 64;
        sum += entry;
        out[3 * i] = static_cast<uint8_t>(entry >> 8);
    }
    stream.skip(sum % 256);
}

/// Three streams that deal their symbols in turn into one run of output: the first from the front of its own bytes,
/// the other two from either end of the bytes that they share.
struct Streams {
    LsbReader a;
    BackwardLsbReader b;
    LsbReader c;
    size_t a_size = 0;
    size_t shared_size = 0;
    uint8_t* out = nullptr;
    size_t left = 0;
};

/// Five symbols from each stream.
constexpr size_t row_size = 3 * symbols_per_window;

Decoded<Streams> open_streams(Input bytes, Output output) {
    const auto a_size = take_little_endian(bytes, 2);
    if (!a_size) return corrupt("huffman: payload too short");
    if (*a_size > bytes.size()) return corrupt("huffman: stream A length");
    const Input shared = bytes.subspan(*a_size);
    return Streams{LsbReader(bytes.first(*a_size)),
                   BackwardLsbReader(shared),
                   LsbReader(shared),
                   *a_size,
                   shared.size(),
                   output.data(),
                   output.size()};
}

[[gnu::always_inline]] inline void decode_row(Streams& streams, const Table& table) {
    decode_symbols<symbols_per_window>(streams.a, table, streams.out);
    decode_symbols<symbols_per_window>(streams.b, table, streams.out + 1);
    decode_symbols<symbols_per_window>(streams.c, table, streams.out + 2);
    streams.out += row_size;
    streams.left -= row_size;
}

/// Decodes what is left, then checks that each stream ended where its bytes do.
Decoded<> finish_streams(Streams& streams, const Table& table) {
    while (streams.left >= row_size) decode_row(streams, table);
    for (size_t i = 0; i < streams.left; i += 3) {
        decode_symbols<1>(streams.a, table, streams.out + i);
        if (i + 1 < streams.left) decode_symbols<1>(streams.b, table, streams.out + i + 1);
        if (i + 2 < streams.left) decode_symbols<1>(streams.c, table, streams.out + i + 2);
    }
    if (streams.a.bytes_consumed() != streams.a_size ||
        streams.b.bytes_consumed() + streams.c.bytes_consumed() != streams.shared_size) {
        return corrupt("huffman: bit streams not exactly consumed");
    }
    return {};
}

}  // namespace

Decoded<> decode_huffman_array(Input payload, Output output, bool split) {
    MsbReader description(payload);
    MARL_TRY(const auto lengths, read_code_lengths(description));
    if (!take(payload, description.bytes_consumed())) return corrupt("huffman: description runs past the array");
    Table table;
    MARL_TRY(build_table(lengths.list(), table));
    if (!split) {
        MARL_TRY(Streams streams, open_streams(payload, output));
        return finish_streams(streams, table);
    }

    const auto first_size = take_little_endian(payload, 3);
    if (!first_size) return corrupt("huffman: payload too short");
    if (*first_size > payload.size()) return corrupt("huffman: six-stream split");
    const size_t half = (output.size() + 1) / 2;
    MARL_TRY(Streams first, open_streams(payload.first(*first_size), output.first(half)));
    auto second = open_streams(payload.subspan(*first_size), output.subspan(half));
    // Each symbol waits for the one before it in its stream: six streams at once keep twice as many lookups in
    // flight as three. The halves are then finished and checked one after the other, as if decoded in turn.
    if (second) {
        while (first.left >= row_size && second->left >= row_size) {
            decode_row(first, table);
            decode_row(*second, table);
        }
    }
    MARL_TRY(finish_streams(first, table));
    MARL_TRY(second);
    return finish_streams(*second, table);
}

}  // namespace oarfish
