#pragma once

// From the blocks of 4 × 4 pixels in which the game keeps its textures, laid row by row, to plain pictures.

#include "marl-view/texture/rgba_picture.hpp"
#include "marl-view/view_error.hpp"

namespace marl::view {

enum class BlockFormat { Bc1, Bc3, Bc4, Bc5, Bc7 };

inline constexpr size_t block_side = 4;

/// From the engine's name for it, such as "PF_DXT1".
[[nodiscard]] ViewResult<BlockFormat> block_format(std::string_view pixel_format);

/// Bytes that the blocks of a picture of that size take.
[[nodiscard]] size_t blocks_size(BlockFormat format, size_t width, size_t height);

/// Writes every pixel of `out` from `data`, which holds at least `blocks_size` bytes.
/// BC4 gives (v, v, v, 255) and BC5 (r, g, 0, 255).
void decode_bcn(BlockFormat format, ByteView data, RgbaPicture& out);

/// Gives a decoded BC5 picture the blue and the alpha of a flat normal.
void complete_normals(RgbaPicture& picture);

/// One level of a texture. BC4 gives (v, v, v, v) and BC5 (r, g, 255, 255).
[[nodiscard]] ViewResult<RgbaPicture> decode_mip(BlockFormat format, ByteView data, size_t width, size_t height);

}  // namespace marl::view
