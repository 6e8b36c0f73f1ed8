/*
 * Reads the symbols and code lengths that describe a Huffman code. A two-bit selector picks a
 * sparse list, a dense walk over the 256 byte values, or lengths followed by symbol ranges. The
 * three forms share one bit reader and leave it just after the description, where the caller
 * measures what was consumed. As that reader delivers zeros past its end instead of failing, the
 * loops here are bounded by counts and the lengths are tested as they are decoded.
 */
#include "oarfish/entropy/code_lengths.hpp"

#include "oarfish/entropy/symbol_ranges.hpp"

namespace oarfish {
namespace {

Decoded<CodeLengths> read_sparse(MsbReader& reader) {
    const unsigned count = reader.read(8);
    if (count == 0) return corrupt("huffman: empty sparse description");
    if (count == 1) return corrupt("huffman: single-symbol description is not supported");
    const unsigned width = reader.read(3);
    if (width > 4) return corrupt("huffman: sparse length width");
    CodeLengths lengths;
    for (unsigned i = 0; i < count; ++i) {
        const auto symbol = static_cast<uint8_t>(reader.read(8));
        // Lengths are stored less one. A width of 0 makes them all 1, and a width of 4 can reach
        // 16, hence the test against `max_code_length`.
        const auto bits = static_cast<uint8_t>(reader.read(width) + 1);
        if (bits > max_code_length) return corrupt("huffman: sparse code length");
        lengths.codes[lengths.size++] = {symbol, bits};
    }
    return lengths;
}

// The zeros before the first one are counted, then dropped along with it, and their number tells
// `read_gap` how to go on. Past the end of the input 32 zeros are seen, so a description cut short
// is refused here.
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
    // The limit shrinks as `low_bits` grows: 20 zeros for 0, but 5 for 2, where the coded value is
    // then at most 5 × 4 + 3 = 23.
    if (zeros > 20U >> low_bits) return corrupt("huffman: dense code too long");
    reader.skip(zeros + 1);
    // With an average of 32 and a coded value of 3, the distance is -2 from a rounded mean of 8,
    // so the length is 6. The average then becomes 6 + 24 = 30, or 7.5 bits: three quarters of the
    // old mean and one of the new length.
    const int length = unzigzag(zeros << low_bits | reader.read(low_bits)) + ((average + 2) >> 2);
    if (length < 1 || length > max_code_length) return corrupt("huffman: dense code length out of range");
    average = length + ((3 * average + 2) >> 2);
    return static_cast<uint8_t>(length);
}

// Walks the byte values upwards, alternating gaps of unused symbols with groups of coded ones; a
// first bit of 1 means that a group comes first. The walk must end on exactly 256, by a group or
// by a gap. A gap that goes beyond leaves the loop too, and fails the last test.
Decoded<CodeLengths> read_dense(MsbReader& reader) {
    const unsigned low_bits = reader.read(2);
    CodeLengths lengths;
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
            lengths.codes[lengths.size++] = {static_cast<uint8_t>(symbol++), bits};
        }
    }
    if (symbol != 256 || lengths.size < 2) return corrupt("huffman: dense description inconsistent");
    return lengths;
}

/// Takes fields of `width` bits (0 to 3) one after the other from the windows of `reader`, which is moved on only
/// when a window is used up: a description has a field for each of up to 256 symbols.
class FieldReader {
public:
    FieldReader(MsbReader& reader, unsigned width) : reader_(reader), width_(width), window_(reader.window()) {}
    FieldReader(const FieldReader&) = delete;
    FieldReader& operator=(const FieldReader&) = delete;
    // The reader learns of the last fields only here, so it must not be used again before this
    // object is gone.
    ~FieldReader() { reader_.skip(used_); }

    [[nodiscard]] unsigned next() {
        // A field is never split between windows: at a width of 3, nineteen fields fit in 57 bits
        // and the twentieth starts a new window.
        if (used_ + width_ > window_bits) {
            reader_.skip(used_);
            window_ = reader_.window();
            used_ = 0;
        }
        // Two shifts, so that a width of 0 gives 0.
        const auto field = static_cast<unsigned>(window_ << used_ >> 1 >> (63 - width_));
        used_ += width_;
        return field;
    }

private:
    static constexpr unsigned window_bits = 57;

    MsbReader& reader_;
    unsigned width_;
    uint64_t window_;
    unsigned used_ = 0;
};

// The stream holds the exponents, then the low bits of the lengths, then the symbols, and must be
// read in that order. Lengths and symbols are matched by position.
Decoded<CodeLengths> read_ranges(MsbReader& reader) {
    const unsigned low_bits = reader.read(2);
    const unsigned count = reader.read(8) + 1;
    MARL_TRY(const RangeExponents exponents, read_range_exponents(reader, count));
    unsigned all_bits = 0;
    // Joining the values by OR lets one comparison cover them all: the result reaches 256 exactly
    // when one of them does.
    for (const unsigned value : exponents.per_symbol) all_bits |= value;
    for (const unsigned value : exponents.per_range) all_bits |= value;
    if (all_bits >= 256) return corrupt("huffman: unary count >= 256");

    CodeLengths lengths;
    {
        // The enclosing braces end `fields`, which moves `reader` on, before
        // `decode_symbol_ranges` reads from it.
        FieldReader fields(reader, low_bits);
        int average = 30;
        for (unsigned i = 0; i < count; ++i) {
            const int step = unzigzag(exponents.per_symbol[i] << low_bits | fields.next());
            // At the start 30 >> 2 is 7, so a step of 0 gives length 8. A step of -2 gives 6 and
            // lowers the average to 28, from which a step of 0 gives 8 again.
            const int length = (average >> 2) + step + 1;
            if (length < 1 || length > max_code_length) return corrupt("huffman: code length out of range");
            lengths.codes[i].bits = static_cast<uint8_t>(length);
            average += step;
        }
    }
    lengths.size = count;
    MARL_TRY(const auto symbols, decode_symbol_ranges(reader, count, exponents.per_range));
    for (unsigned i = 0; i < count; ++i) lengths.codes[i].symbol = symbols[i];
    return lengths;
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
