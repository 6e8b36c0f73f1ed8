#pragma once

#include "marl-base/image.hpp"

namespace marl::view {

/// An image of four channels, not premultiplied.
struct RgbaPicture : Image {
    /// Transparent black.
    explicit RgbaPicture(size_t columns = 0, size_t rows = 0) : Image{columns, rows, 4, Bytes(columns * rows * 4)} {}

    /// The four bytes of a pixel, which must lie in the picture.
    [[nodiscard]] uint8_t* at(size_t x, size_t y) { return &pixels[(y * width + x) * 4]; }
    [[nodiscard]] const uint8_t* at(size_t x, size_t y) const { return &pixels[(y * width + x) * 4]; }

    /// R in the low byte, then G, B and A.
    [[nodiscard]] uint32_t pixel(size_t x, size_t y) const { return load<uint32_t>(at(x, y)); }
};

}  // namespace marl::view
