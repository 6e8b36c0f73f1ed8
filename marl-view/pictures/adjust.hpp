#pragma once

// What a decoded texture goes through before the page can use it.

#include <array>

#include "marl-view/texture/rgba_picture.hpp"

namespace marl::view {

/// Takes R, G and B from linear values to sRGB.
void encode_as_srgb(RgbaPicture& picture);

/// The red channel of `mask`, stretched over the picture, becomes its alpha. The mask must not be empty.
void apply_mask(RgbaPicture& picture, const RgbaPicture& mask);

/// Halves the picture until its sides fit, or until one of them is a single pixel.
void shrink_to_fit(RgbaPicture& picture, size_t max_side);

/// R, G and B from 0 to 1, over the pixels whose alpha is at least `min_alpha`; black when there is none.
[[nodiscard]] std::array<double, 3> mean_colour(const RgbaPicture& picture, uint8_t min_alpha = 0);

[[nodiscard]] Image without_alpha(const RgbaPicture& picture);

}  // namespace marl::view
