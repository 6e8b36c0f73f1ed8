#pragma once

#include <bit>
#include <cstring>

#include "oarfish/input.hpp"

namespace oarfish {

enum class BitOrder { MostSignificantFirst, LeastSignificantFirst };
enum class Direction { Forward, Backward };

/// Reads bits from a slice. It never fails: past the slice it delivers zeros, and each decoder compares what was
/// consumed with the slice's size once it is done, which keeps that test out of its inner loop.
template <BitOrder order, Direction direction>
class BitReader {
public:
    explicit BitReader(Input bytes) : bytes_(bytes) {}

    /// At least the next 57 bits. The very next one is bit 63 or bit 0, according to `order`.
    [[nodiscard, gnu::always_inline]] uint64_t window() const {
        const size_t at = consumed_ / 8;
        uint64_t word = 0;
        if (at + 8 <= bytes_.size()) [[likely]] {
            std::memcpy(&word, forward ? bytes_.data() + at : bytes_.data() + bytes_.size() - 8 - at, 8);
            if constexpr (forward == msb_first) word = std::byteswap(word);
        } else {
            word = last_word(bytes_, at);
        }
        return msb_first ? word << (consumed_ % 8) : word >> (consumed_ % 8);
    }

    /// The next `count` bits (0 to 32) as a number.
    [[nodiscard, gnu::always_inline]] uint32_t peek(unsigned count) const {
        const uint64_t bits = msb_first ? window() >> 1 >> (63 - count) : window() & ((1ULL << count) - 1);
        return static_cast<uint32_t>(bits);
    }

    void skip(unsigned count) { consumed_ += count; }

    [[gnu::always_inline]] uint32_t read(unsigned count) {
        const uint32_t value = peek(count);
        skip(count);
        return value;
    }

    /// How many zeros precede the next one; 32 when there is no one in the next 32 bits.
    [[nodiscard]] unsigned leading_zeros() const requires(order == BitOrder::MostSignificantFirst) {
        return static_cast<unsigned>(std::countl_zero(peek(32)));
    }

    /// A byte that is partly read counts as one.
    [[nodiscard]] size_t bytes_consumed() const { return (consumed_ + 7) / 8; }

private:
    static constexpr bool forward = direction == Direction::Forward;
    static constexpr bool msb_first = order == BitOrder::MostSignificantFirst;

    [[gnu::noinline]] static uint64_t last_word(Input bytes, size_t at) {
        uint64_t word = 0;
        for (size_t i = at; i < bytes.size(); ++i) {
            word |= uint64_t{bytes[forward ? i : bytes.size() - 1 - i]} << (8 * (i - at));
        }
        return msb_first ? std::byteswap(word) : word;
    }

    Input bytes_;
    size_t consumed_ = 0;
};

using MsbReader = BitReader<BitOrder::MostSignificantFirst, Direction::Forward>;
using BackwardMsbReader = BitReader<BitOrder::MostSignificantFirst, Direction::Backward>;
using LsbReader = BitReader<BitOrder::LeastSignificantFirst, Direction::Forward>;
using BackwardLsbReader = BitReader<BitOrder::LeastSignificantFirst, Direction::Backward>;

/// The number of zeros before the next one, which is consumed too. Below 4096.
[[nodiscard]] inline Decoded<unsigned> read_unary(MsbReader& reader) {
    constexpr unsigned limit = 4096;
    for (unsigned skipped = 0; skipped < limit; skipped += 32) {
        if (const unsigned zeros = reader.leading_zeros(); zeros < 32) {
            reader.skip(zeros + 1);
            return skipped + zeros;
        }
        reader.skip(32);
    }
    return corrupt("unary count too large");
}

/// A value below `bound` (at least 2), in a code whose smallest values are one bit shorter than the others.
[[nodiscard]] inline unsigned read_truncated_binary(MsbReader& reader, unsigned bound) {
    const auto width = static_cast<unsigned>(std::bit_width(bound - 1));
    const unsigned short_codes = (1U << width) - bound;
    return reader.peek(width - 1) < short_codes ? reader.read(width - 1) : reader.read(width) - short_codes;
}

/// 0, 1, 2, 3, 4 stand for 0, -1, 1, -2, 2.
[[nodiscard]] constexpr int unzigzag(unsigned value) {
    return static_cast<int>(value >> 1) ^ -static_cast<int>(value & 1);
}

}  // namespace oarfish
