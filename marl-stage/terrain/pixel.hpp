#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace marl::stage {

/// The nearest of 0 to 255; 0 for NaN. Called for every channel of every texel, where `std::round` is too slow.
[[nodiscard]] constexpr uint8_t round_to_byte(double value) {
    const double raised = value > 0 ? value : 0;
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): the value is not negative.
    return static_cast<uint8_t>((raised < 255 ? raised : 255) + 0.5);
}

/// A pixel as it lies in a picture: R in the low byte.
[[nodiscard]] constexpr uint32_t pack_rgba(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return red | green << 8 | blue << 16 | alpha << 24;
}

/// RGB pixels added up.
struct ColourSum {
    std::array<uint64_t, 3> channels{};
    uint64_t count = 0;

    void add(const ColourSum& other) {
        for (size_t c = 0; c < channels.size(); ++c) channels[c] += other.channels[c];
        count += other.count;
    }
    void add(const uint8_t* rgb) { add({{rgb[0], rgb[1], rgb[2]}, 1}); }

    /// 0 without any pixel.
    [[nodiscard]] double mean(size_t channel) const {
        return count == 0 ? 0 : static_cast<double>(channels[channel]) / static_cast<double>(count);
    }
};

}  // namespace marl::stage
