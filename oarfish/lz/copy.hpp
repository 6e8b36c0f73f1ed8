#pragma once

// The copies of the three LZ codecs. Most runs are a few bytes long, and a loop on their length would cost a branch
// misprediction each: so whole words are copied wherever both sides have room for them, and the next run overwrites
// the excess. Nothing is ever read or written outside an array or the sub-chunk.

#include "oarfish/input.hpp"

namespace oarfish {

/// The write position in a sub-chunk.
struct Writer {
    const uint8_t* window;
    uint8_t* at;
    uint8_t* end;

    [[nodiscard]] size_t room() const { return static_cast<size_t>(end - at); }
    [[nodiscard]] size_t history() const { return static_cast<size_t>(at - window); }
};

/// The read position in a decoded list.
template <class T>
struct ListReader {
    const T* at = nullptr;
    const T* end = nullptr;

    ListReader() = default;
    explicit ListReader(std::span<const T> list) : at(list.data()), end(list.data() + list.size()) {}

    [[nodiscard]] size_t left() const { return static_cast<size_t>(end - at); }
    [[nodiscard]] bool empty() const { return at == end; }
};

using Literals = ListReader<uint8_t>;

/// `condition ? a : b` for conditions that no branch predictor can learn: told that the odds are even, the compiler
/// makes it a conditional move, two instructions where the same choice made by masks took five.
[[nodiscard, gnu::always_inline]] inline size_t select(bool condition, size_t a, size_t b) {
    return __builtin_expect_with_probability(condition, true, 0.5) ? a : b;
}

constexpr size_t word_size = 8;
constexpr const char* short_delta_distance = "delta literal run longer than a last distance below 8";

/// Whether a run would read its own output at a distance that the formats forbid.
[[nodiscard]] constexpr bool overlaps_closely(size_t distance, size_t length) {
    return distance < word_size && distance < length;
}

using Word [[gnu::vector_size(word_size)]] = uint8_t;

[[gnu::always_inline]] inline void copy_word(uint8_t* to, const uint8_t* from) {
    marl::store<uint64_t>(to, marl::load<uint64_t>(from));
}

/// One after the other: at a distance below 16, the second word repeats bytes of the first.
[[gnu::always_inline]] inline void copy_two_words(uint8_t* to, const uint8_t* from) {
    copy_word(to, from);
    copy_word(to + word_size, from + word_size);
}

template <bool delta>
[[gnu::always_inline]] inline void copy_literal_word(uint8_t* to, const uint8_t* literals, size_t distance) {
    Word word = marl::load<Word>(literals);
    if constexpr (delta) word += marl::load<Word>(to - distance);
    marl::store<Word>(to, word);
}

/// Writes `count` literals, as they are or, with `delta`, added to the bytes `distance` back.
/// `distance` lies within the window: it is the initial one, or `copy_match` has accepted it.
template <bool delta>
[[nodiscard, gnu::always_inline]] inline Decoded<> copy_literals(Writer& out, Literals& literals, size_t count,
                                                                 size_t distance) {
    // A delta run from less than a word back goes the byte way, which also tells whether the format allows it.
    if ((!delta || distance >= word_size) && count + word_size <= out.room() && count + word_size <= literals.left())
        [[likely]] {
        size_t i = 0;
        do {
            copy_literal_word<delta>(out.at + i, literals.at + i, distance);
            i += word_size;
        } while (i < count);
    } else {
        if (count > out.room() || count > literals.left()) return corrupt("literal run beyond its array or sub-chunk");
        if (delta && overlaps_closely(distance, count)) return corrupt(short_delta_distance);
        const uint8_t* reference = out.at - distance;
        for (size_t i = 0; i < count; ++i) {
            out.at[i] = static_cast<uint8_t>(literals.at[i] + (delta ? reference[i] : 0));
        }
    }
    out.at += count;
    literals.at += count;
    return {};
}

/// Repeats the `length` bytes that start `distance` back, which may run into the bytes being written.
[[nodiscard, gnu::always_inline]] inline Decoded<> copy_match(Writer& out, size_t distance, size_t length) {
    if (distance - 1 >= out.history()) [[unlikely]]
        return corrupt("match reaches before the window");
    const uint8_t* from = out.at - distance;
    if (length + 2 * word_size <= out.room() && distance >= word_size) [[likely]] {
        size_t i = 0;
        do {
            copy_two_words(out.at + i, from + i);
            i += 2 * word_size;
        } while (i < length);
    } else {
        if (length > out.room()) return corrupt("match runs past the end of its sub-chunk");
        if (overlaps_closely(distance, length)) return corrupt("overlapping match with distance below 8");
        size_t i = 0;
        for (; i + word_size <= length; i += word_size) copy_word(out.at + i, from + i);
        for (; i < length; ++i) out.at[i] = from[i];
    }
    out.at += length;
    return {};
}

}  // namespace oarfish
