#pragma once

#include <string>
#include <string_view>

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

/// The error of `decode_jpeg` for a stream of tables only, or a frame of no rows or columns.
inline constexpr std::string_view jpeg_without_size = "no picture size in the headers";

/// Baseline or progressive JPEG to RGB. A picture larger than the given size is refused before it is decoded, and so
/// is one cut short. The error is the decoder's text, or `jpeg_without_size` when the headers give no picture size.
[[nodiscard]] Result<Image, std::string> decode_jpeg(ByteView jpeg, size_t max_width, size_t max_height);

/// Baseline JPEG of an RGB image. Chroma is subsampled below quality 90.
[[nodiscard]] Result<Bytes, std::string> encode_jpeg(const Image& image, int quality);

[[nodiscard]] Result<Bytes, std::string> encode_png(const Image& image);

}  // namespace marl
