#pragma once

// A Windows program for x86-64, read as data: nothing of it is loaded or run.
//
// Addresses are virtual ones, image base included. No reader fails: where the file does not back an address, or what
// lies there is not of the form asked for, it gives none.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"

namespace marl::mappings {

using Address = uint64_t;

struct PeSection {
    std::string name;
    Address virtual_address = 0;
    uint64_t virtual_size = 0;
    ByteView raw{};  ///< Its bytes in the file.
    uint32_t characteristics = 0;

    [[nodiscard]] bool is_executable() const { return (characteristics & 0x2000'0000) != 0; }
    [[nodiscard]] bool is_discardable() const { return (characteristics & 0x0200'0000) != 0; }
    [[nodiscard]] bool is_writable() const { return (characteristics & 0x8000'0000) != 0; }
    /// Whether it holds data that the running program keeps.
    [[nodiscard]] bool is_data() const { return !is_executable() && !is_discardable(); }
};

/// It borrows the file's bytes.
struct PeImage {
    std::vector<PeSection> sections{};
    uint32_t time_stamp = 0;
};

[[nodiscard]] Result<PeImage> parse_pe_image(ByteView file);

/// The first section that holds the address, be it beyond its bytes in the file; null when there is none.
[[nodiscard]] const PeSection* section_of(const PeImage& image, Address address);

[[nodiscard]] bool is_code_address(const PeImage& image, Address address);
[[nodiscard]] bool is_data_address(const PeImage& image, Address address);

/// A read never continues into another section.
[[nodiscard]] std::optional<ByteView> read_at(const PeImage& image, Address address, size_t size);

template <class T>
[[nodiscard]] std::optional<T> read_value_at(const PeImage& image, Address address) {
    const auto bytes = read_at(image, address, sizeof(T));
    return bytes ? std::optional(load<T>(bytes->data())) : std::nullopt;
}

/// 1 to 255 printable ASCII characters and a zero, in bytes or in UTF-16 units.
[[nodiscard]] std::optional<std::string_view> read_c_string(const PeImage& image, Address address);
[[nodiscard]] std::optional<std::string> read_utf16_name(const PeImage& image, Address address);

/// The addresses that the first 64 bytes of a function form with `lea reg, [rip + offset]`, in order.
/// Instructions are not decoded, so some may be chance matches.
[[nodiscard]] std::vector<Address> lea_targets(const PeImage& image, Address function);

}  // namespace marl::mappings
