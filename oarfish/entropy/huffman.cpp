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

Decoded<> decode_huffman_streams(Input bytes, const Table& table, Output output) {
    const auto first_size = take_little_endian(bytes, 2);
    if (!first_size) return corrupt("huffman: payload too short");
    if (*first_size > bytes.size()) return corrupt("huffman: stream A length");
    const Input shared = bytes.subspan(*first_size);
    LsbReader a(bytes.first(*first_size));
    BackwardLsbReader b(shared);
    LsbReader c(shared);

    uint8_t* out = output.data();
    size_t left = output.size();
    for (constexpr size_t step = 3 * symbols_per_window; left >= step; left -= step, out += step) {
        decode_symbols<symbols_per_window>(a, table, out);
        decode_symbols<symbols_per_window>(b, table, out + 1);
        decode_symbols<symbols_per_window>(c, table, out + 2);
    }
    for (size_t i = 0; i < left; i += 3) {
        decode_symbols<1>(a, table, out + i);
        if (i + 1 < left) decode_symbols<1>(b, table, out + i + 1);
        if (i + 2 < left) decode_symbols<1>(c, table, out + i + 2);
    }

    if (a.bytes_consumed() != *first_size || b.bytes_consumed() + c.bytes_consumed() != shared.size()) {
        return corrupt("huffman: bit streams not exactly consumed");
    }
    return {};
}

}  // namespace

Decoded<> decode_huffman_array(Input payload, Output output, bool split) {
    MsbReader description(payload);
    MARL_TRY(const auto codes, read_code_lengths(description));
    if (!take(payload, description.bytes_consumed())) return corrupt("huffman: description runs past the array");
    Table table;
    MARL_TRY(build_table(codes, table));
    if (!split) return decode_huffman_streams(payload, table, output);

    const auto first_size = take_little_endian(payload, 3);
    if (!first_size) return corrupt("huffman: payload too short");
    if (*first_size > payload.size()) return corrupt("huffman: six-stream split");
    const size_t half = (output.size() + 1) / 2;
    MARL_TRY(decode_huffman_streams(payload.first(*first_size), table, output.first(half)));
    return decode_huffman_streams(payload.subspan(*first_size), table, output.subspan(half));
}

}  // namespace oarfish
