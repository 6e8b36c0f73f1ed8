#pragma once

#include <string>

#include "marl-base/bytes.hpp"
#include "marl-base/result.hpp"

namespace marl {

/// 8-bit pixels, top row first, without padding.
struct Image {
    size_t width = 0;
    size_t height = 0;
    size_t channels = 3;  ///< 3 for RGB, 4 for RGBA
    Bytes pixels;
};

/// Baseline or progressive JPEG to RGB. A picture larger than the given size is refused before it is decoded, and so
/// is one cut short. The error is the decoder's text.
[[nodiscard]] Result<Image, std::string> decode_jpeg(ByteView jpeg, size_t max_width, size_t max_height);

/// Baseline JPEG of an RGB image. Chroma is subsampled below quality 90.
[[nodiscard]] Result<Bytes, std::string> encode_jpeg(const Image& image, int quality);

[[nodiscard]] Result<Bytes, std::string> encode_png(const Image& image);

}  // namespace marl
