#pragma once

// A Windows program that is only meant to be read. Its sections lie far apart, so each can grow while the addresses
// in the others are already given out.

#include <array>
#include <span>
#include <string_view>

#include "marl-base/bytes.hpp"

namespace standin {

using namespace marl;

enum class Section { Code, Constants, Variables, Discarded };

class ImageWriter {
public:
    /// Gives the address of the bytes, a multiple of 8.
    uint64_t add(Section section, ByteView bytes);
    uint64_t add_text(std::string_view text);
    uint64_t add_wide_text(std::string_view text);
    /// Null for no word.
    uint64_t add_words(std::span<const uint64_t> words, Section section = Section::Constants);

    /// A function that does nothing until it is defined.
    uint64_t declare_function();
    /// Makes it form these addresses, in this order.
    void define_function(uint64_t function, std::initializer_list<uint64_t> targets);

    /// Adds about `size` bytes of what a real program is mostly made of: code, tables of functions, texts and numbers.
    void add_filler(size_t size);

    [[nodiscard]] Bytes to_file() const;

private:
    std::array<Bytes, 4> sections_;
};

}  // namespace standin
