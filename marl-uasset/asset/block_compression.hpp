#pragma once

// From RGBA8 pictures, rows top to bottom, to the 4 × 4 blocks that the graphics card reads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "marl-base/bytes.hpp"

namespace marl::uasset {

enum class BlockFormat {
    Bc1,  ///< Colour, 8 bytes a block.
    Bc3,  ///< Colour and alpha, 16 bytes a block.
    Bc5,  ///< Red and green, 16 bytes a block.
};

enum class BlockFit {
    Fast,        ///< Range fit, all channels and all pixels counting alike.
    Perceptual,  ///< Cluster fit, errors weighted by luminance and by alpha; many times slower.
};

struct PictureView {
    ByteView rgba;  ///< `width × height × 4` bytes.
    size_t width = 0;
    size_t height = 0;
};

/// The engine's name for it: "PF_DXT1", "PF_DXT5" or "PF_BC5".
[[nodiscard]] std::string_view pixel_format_name(BlockFormat format);

/// Bytes that a picture of that size takes, its sides rounded up to whole blocks.
[[nodiscard]] size_t compressed_size(BlockFormat format, size_t width, size_t height);

/// Fills `blocks`, which is `compressed_size` bytes long, on the calling thread.
void compress_blocks(BlockFormat format, PictureView picture, std::span<uint8_t> blocks, BlockFit fit = BlockFit::Fast);

/// The same bytes, computed on every processor.
[[nodiscard]] Bytes compress_picture(BlockFormat format, PictureView picture, BlockFit fit = BlockFit::Fast);
/// `compress_picture` of each, all at once: for a chain of mips.
[[nodiscard]] std::vector<Bytes> compress_pictures(BlockFormat format, std::span<const PictureView> pictures,
                                                   BlockFit fit = BlockFit::Fast);

}  // namespace marl::uasset
