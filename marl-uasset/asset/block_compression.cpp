/*
 * Compresses RGBA pictures into 4 × 4 blocks with the squish library. Pictures are cut into bands
 * of rows that run in parallel, and each band is compressed block by block into its own part of
 * the output. Blocks at the right and bottom edges may be partly outside the picture, which a mask
 * tells the encoder.
 */
#include "marl-uasset/asset/block_compression.hpp"

#include <squish.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"

namespace marl::uasset {
namespace {

constexpr size_t block_side = 4;
constexpr size_t pixel_size = 4;
// Has to be a multiple of the block side: a band must start on a block row, or its offset in the
// output would be wrong.
constexpr size_t rows_per_task = 8 * block_side;

struct Block {
    std::array<uint8_t, block_side * block_side * pixel_size> rgba{};
    int mask = 0;  ///< A bit for each pixel that lies inside the picture.

    // The mask counts too, so an edge block is not taken for a full one with the same bytes.
    bool operator==(const Block&) const = default;
};

Block block_at(PictureView picture, size_t x, size_t y) {
    Block block;
    const size_t columns = std::min(block_side, picture.width - x);
    const size_t rows = std::min(block_side, picture.height - y);
    for (size_t row = 0; row < rows; ++row) {
        std::memcpy(&block.rgba[row * block_side * pixel_size],
                    &picture.rgba[((y + row) * picture.width + x) * pixel_size], columns * pixel_size);
        // One group of four bits for each row. In a picture 6 pixels wide, the block at x = 4 has
        // 2 columns, so row 1 adds 3 << 4 = 0x30. Pixels outside stay zero, which keeps equal edge
        // blocks comparable.
        block.mask |= ((1 << columns) - 1) << (row * block_side);
    }
    return block;
}

int encoder_flags(BlockFormat format, BlockFit fit) {
    // Indexed by the value of the enum, so the order has to follow `BlockFormat`; the same goes
    // for the names below.
    constexpr int formats[] = {squish::kDxt1, squish::kDxt5, squish::kBc5};
    return formats[std::to_underlying(format)] |
           (fit == BlockFit::Fast ? squish::kColourRangeFit : squish::kColourClusterFit | squish::kWeightColourByAlpha);
}

}  // namespace

std::string_view pixel_format_name(BlockFormat format) {
    constexpr std::string_view names[] = {"PF_DXT1", "PF_DXT5", "PF_BC5"};
    return names[std::to_underlying(format)];
}

size_t compressed_size(BlockFormat format, size_t width, size_t height) {
    // A picture of 6 × 5 takes 2 × 2 blocks: 32 bytes in Bc1, 64 in the others.
    return div_ceil(width, block_side) * div_ceil(height, block_side) * (format == BlockFormat::Bc1 ? 8 : 16);
}

void compress_blocks(BlockFormat format, PictureView picture, std::span<uint8_t> blocks, BlockFit fit) {
    using Weights = std::array<float, 3>;
    Weights weights = fit == BlockFit::Fast ? Weights{1, 1, 1} : Weights{0.2126f, 0.7152f, 0.0722f};
    const int flags = encoder_flags(format, fit);
    const size_t block_size = compressed_size(format, block_side, block_side);

    uint8_t* out = blocks.data();
    // Its mask is 0, while every block read from a picture has at least one bit set. The first
    // block therefore never matches, and the copy below never reaches before the start of the
    // output.
    Block previous;
    for (size_t y = 0; y < picture.height; y += block_side) {
        for (size_t x = 0; x < picture.width; x += block_side, out += block_size) {
            const Block block = block_at(picture, x, y);
            // Flat areas are common: beyond the photo, and around the smallest mips of a virtual texture.
            if (block == previous) {
                std::memcpy(out, out - block_size, block_size);
                continue;
            }
            squish::CompressMasked(block.rgba.data(), block.mask, out, flags, weights.data());
            previous = block;
        }
    }
}

Bytes compress_picture(BlockFormat format, PictureView picture, BlockFit fit) {
    return std::move(compress_pictures(format, std::span(&picture, 1), fit).front());
}

std::vector<Bytes> compress_pictures(BlockFormat format, std::span<const PictureView> pictures, BlockFit fit) {
    // One task a band of rows of any picture, so that the small ones fill the cores while the large ones finish.
    struct Band {
        size_t picture;
        size_t first_row;
    };
    std::vector<Bytes> compressed;
    std::vector<Band> bands;
    for (size_t i = 0; i < pictures.size(); ++i) {
        // Every output gets its full size before the tasks start, as they write into it directly.
        compressed.emplace_back(compressed_size(format, pictures[i].width, pictures[i].height));
        for (size_t row = 0; row < pictures[i].height; row += rows_per_task) bands.push_back({i, row});
    }
    parallel_for(bands.size(), [&](size_t i) {
        const auto [index, begin] = bands[i];
        const PictureView& picture = pictures[index];
        const size_t rows = std::min(rows_per_task, picture.height - begin);
        // The view runs on to the end of the picture; `rows` is what stops the band.
        const PictureView band{picture.rgba.subspan(begin * picture.width * pixel_size), picture.width, rows};
        // The size of all the rows above is the offset of the band. For a width of 1024 and a
        // start at row 32, that is 256 × 8 blocks, or 16384 bytes in Bc1. The bands do not
        // overlap, so they need no lock.
        compress_blocks(format, band,
                        std::span(compressed[index]).subspan(compressed_size(format, picture.width, begin)), fit);
    });
    return compressed;
}

}  // namespace marl::uasset
