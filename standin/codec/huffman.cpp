/*
 * Codes arrays with Huffman codes of at most 11 bits. huffman_payload counts the symbols, derives
 * code lengths, describes these in one of three ways and then writes the data as three interleaved
 * streams. Only the lengths are described, so canonical_codes must assign codes by a fixed rule
 * that a reader can repeat. An empty payload means that the coding does not apply.
 */
#include <algorithm>
#include <array>
#include <map>

#include "standin/codec/symbol_codes.hpp"

namespace standin::codec {
namespace {

constexpr unsigned longest_code = 11;

using Codes = std::array<Field, 256>;

/// Huffman's algorithm, run again on flatter counts until no code is too long.
Symbols code_lengths(const Symbols& counts) {
    // Each round halves the counts, and the added 1 keeps them above 0. Once all are 1 the tree is
    // balanced, at most 8 deep for 256 symbols, so the loop ends.
    for (unsigned flattening = 0;; ++flattening) {
        Symbols lengths;
        std::multimap<unsigned, std::vector<size_t>> trees;
        for (const Symbol symbol : counts) {
            // The leaf is the index that the next line fills, so the order of the two matters.
            trees.insert({(symbol.value >> flattening) + 1, {lengths.size()}});
            lengths.push_back({symbol.byte, 0});
        }
        while (trees.size() > 1) {
            auto tree = trees.extract(trees.begin());
            const auto other = trees.extract(trees.begin());
            tree.key() += other.key();
            tree.mapped().insert(tree.mapped().end(), other.mapped().begin(), other.mapped().end());
            // Joining two trees puts each of their leaves one level deeper.
            for (const size_t leaf : tree.mapped()) ++lengths[leaf].value;
            trees.insert(std::move(tree));
        }
        if (std::ranges::max(lengths, {}, &Symbol::value).value <= longest_code) return lengths;
    }
}

/// The codes with their first bit lowest.
Codes canonical_codes(Symbols lengths) {
    // Stable, so symbols of equal length keep their order.
    std::ranges::stable_sort(lengths, {}, &Symbol::value);
    Codes codes;
    // The next code, aligned to the top of 11 bits. Lengths 1, 2 and 2 give positions 0, 1024 and
    // 1536, thus codes 0, 10 and 11, held as 0, 1 and 3 with the first bit lowest.
    unsigned position = 0;
    for (const auto [byte, length] : lengths) {
        codes[byte].width = length;
        for (unsigned i = 0; i < length; ++i) codes[byte].value |= (position >> (longest_code - 1 - i) & 1) << i;
        position += 1U << (longest_code - length);
    }
    return codes;
}

void describe_sparse(MsbWriter& out, const Symbols& lengths) {
    const unsigned longest = std::ranges::max(lengths, {}, &Symbol::value).value;
    // Two symbols both have length 1 and need no bits; floor_log2 must not be given the 0 that
    // would result. A longest code of 5 takes 3 bits.
    const unsigned width = longest == 1 ? 0 : floor_log2(longest - 1) + 1;
    out.put(0, 2);
    out.put(lengths.size(), 8);
    out.put(width, 3);
    for (const auto [byte, length] : lengths) {
        out.put(byte, 8);
        out.put(length - 1, width);
    }
}

void describe_dense(MsbWriter& out, const Symbols& lengths, unsigned low_bits) {
    // The value must be at least 1, as 0 would write nothing. 4 becomes 0101.
    const auto put_gamma = [&](size_t value) { out.put(value + 1, 2 * floor_log2(value + 1)); };
    out.put(1, 2);
    out.put(low_bits, 2);
    // Gaps and runs of used bytes alternate; this bit says that a run comes first.
    out.put(lengths[0].byte == 0, 1);
    // Four times the expected length, so 32 predicts 8. A first length of 6 is then coded as
    // zigzag(-2) = 3, and the predictor becomes 30.
    int predictor = 32;
    unsigned next = 0;
    for (size_t i = 0, end = 0; i < lengths.size();) {
        if (lengths[i].byte != next) put_gamma(lengths[i].byte - next);
        for (next = lengths[i].byte; end < lengths.size() && lengths[end].byte == next; ++end) ++next;
        for (put_gamma(end - i); i < end; ++i) {
            const int length = static_cast<int>(lengths[i].value);
            const unsigned coded = zigzag(length - (predictor + 2) / 4);
            out.put_unary(coded >> low_bits);
            out.put(coded, low_bits);
            predictor = length + (3 * predictor + 2) / 4;
        }
    }
    // The last gap closes the alphabet, unless byte 255 is in use.
    if (next < 256) put_gamma(256 - next);
}

void describe_ranges(MsbWriter& out, const Symbols& lengths, unsigned low_bits) {
    std::vector<unsigned> coded;
    std::vector<unsigned> unary;
    int predictor = 30;
    for (const Symbol symbol : lengths) {
        // Here 30 predicts 8 as well: length 6 gives a step of -2 and leaves 28.
        const int step = static_cast<int>(symbol.value) - 1 - predictor / 4;
        coded.push_back(zigzag(step));
        unary.push_back(coded.back() >> low_bits);
        predictor += step;
    }
    out.put(2, 2);
    out.put(low_bits, 2);
    out.put(lengths.size() - 1, 8);
    const auto ranges = put_range_exponents(out, lengths, unary);
    // The low bits follow in a pass of their own, after the high parts.
    for (const unsigned value : coded) out.put(value, low_bits);
    for (const Field field : ranges) out.put(field.value, field.width);
}

Bytes three_streams(ByteView data, const Codes& codes) {
    LsbWriter first;
    FacingStreams<LsbWriter> others;
    const std::array streams{&first, &others.back, &others.front};
    for (size_t i = 0; i < data.size(); ++i) streams[i % 3]->put(codes[data[i]].value, codes[data[i]].width);
    Bytes out;
    // Two bytes suffice for 0x20000 symbols: a third of them at 11 bits each takes 60076 bytes.
    put_little_endian(out, first.bytes().size(), 2);
    put_bytes(out, first.bytes());
    put_bytes(out, others.bytes());
    return out;
}

}  // namespace

Bytes huffman_payload(ByteView data, Coding coding) {
    const Symbols counts = count_symbols(data);
    // One symbol would get a code of no bits, and the sparse description has only 8 bits for the
    // count.
    if (counts.size() < 2 || (coding == Coding::SparseHuffman && counts.size() == 256)) return {};
    const Symbols lengths = code_lengths(counts);

    // Any width is valid; taking it from the size has varied data reach them all.
    const auto low_bits = static_cast<unsigned>(data.size() % 4);
    MsbWriter description;
    switch (coding) {
        case Coding::SparseHuffman: describe_sparse(description, lengths); break;
        case Coding::DenseHuffman: describe_dense(description, lengths, low_bits); break;
        default: describe_ranges(description, lengths, low_bits);
    }

    Bytes payload = description.bytes();
    const Codes codes = canonical_codes(lengths);
    if (coding == Coding::SplitHuffman) {
        // The first part takes the odd byte, so 101 bytes split into 51 and 50; both use the same
        // codes.
        const Bytes first_half = three_streams(data.first(data.size() - data.size() / 2), codes);
        put_little_endian(payload, first_half.size(), 3);
        put_bytes(payload, first_half);
        data = data.last(data.size() / 2);
    }
    put_bytes(payload, three_streams(data, codes));
    return payload;
}

}  // namespace standin::codec
