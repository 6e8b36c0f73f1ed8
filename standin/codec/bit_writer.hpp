#pragma once

#include "marl-base/byte_order.hpp"
#include "marl-base/out.hpp"

namespace standin::codec {

using namespace marl;

/// Packs values into bytes, from the high or from the low bit of each. The last byte is padded with zeros.
template <bool high_bit_first>
class BitWriter {
public:
    /// Appends the low `count` bits of `value`, 64 at most.
    void put(uint64_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++size_) {
            if (size_ % 8 == 0) bytes_.push_back(0);
            const unsigned bit = value >> (high_bit_first ? count - 1 - i : i) & 1;
            bytes_.back() |= static_cast<uint8_t>(bit << (high_bit_first ? 7 - size_ % 8 : size_ % 8));
        }
    }

    /// `zeros` zeros, then a one.
    void put_unary(unsigned zeros) {
        while (zeros-- > 0) put(0, 1);
        put(1, 1);
    }

    [[nodiscard]] const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    size_t size_ = 0;
};

using MsbWriter = BitWriter<true>;
using LsbWriter = BitWriter<false>;

/// Two streams that share their bytes: one runs from the front, the other from the back.
template <class Writer>
struct FacingStreams {
    Writer front;
    Writer back;

    Writer& in_turn(size_t turn) { return turn % 2 == 0 ? front : back; }

    [[nodiscard]] Bytes bytes() const {
        Bytes joined = front.bytes();
        joined.insert(joined.end(), back.bytes().rbegin(), back.bytes().rend());
        return joined;
    }
};

/// The position of the highest set bit of a value that is not 0.
constexpr unsigned floor_log2(uint64_t value) { return static_cast<unsigned>(std::bit_width(value)) - 1; }

constexpr unsigned zigzag(int value) { return static_cast<unsigned>(value < 0 ? -2 * value - 1 : 2 * value); }

}  // namespace standin::codec
