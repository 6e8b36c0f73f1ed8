/*
 * Turns the BC blocks of a picture into RGBA pixels. `decode_mip` checks the length of the data,
 * `decode_bcn` walks the blocks and cuts those at the edges, and `decode_block` picks the decoder
 * for the format. BC1 and BC3 share the colour decoder, while BC3, BC4 and BC5 share the one for a
 * single channel; BC7 has its own file. `decode_bcn` does not check lengths itself, so a direct
 * caller has to supply enough bytes.
 */
#include "marl-view/texture/block_decoding.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-view/texture/bc7.hpp"

namespace marl::view {
namespace {

using enum BlockFormat;

constexpr std::pair<std::string_view, BlockFormat> formats_by_name[] = {
    {"PF_DXT1", Bc1}, {"PF_DXT5", Bc3}, {"PF_BC4", Bc4}, {"PF_BC5", Bc5}, {"PF_BC7", Bc7},
};

constexpr size_t block_size(BlockFormat format) { return format == Bc1 || format == Bc4 ? 8 : 16; }

/// The value `step` of `steps` on the way from one endpoint to the other.
uint8_t between(unsigned from, unsigned to, unsigned step, unsigned steps) {
    // Half of `steps` is added to round to the nearest: one step of five from 10 to 0 gives (40 +
    // 0 + 2) / 5 = 8.
    return static_cast<uint8_t>((from * (steps - step) + to * step + steps / 2) / steps);
}

Texel from_565(unsigned colour) {
    const auto widened = [](unsigned value, unsigned bits) {
        // Repeats the high bits below the value so that the full range is reached: 31 becomes 248
        // | 7 = 255 and 16 becomes 128 | 4 = 132.
        return static_cast<uint8_t>(value << (8 - bits) | value >> (2 * bits - 8));
    };
    return {widened(colour >> 11, 5), widened(colour >> 5 & 63, 6), widened(colour & 31, 5), 255};
}

/// Only BC1 may trade its fourth colour for transparency, which it does by the order of its endpoints.
BlockTexels decode_colours(const uint8_t* block, BlockFormat format) {
    const auto first = load<uint16_t>(block);
    const auto second = load<uint16_t>(block + 2);
    // With two steps the third colour is the midpoint and the fourth keeps the zeros of the
    // initialisation, transparent black. Equal endpoints fall in this case too.
    const unsigned steps = format == Bc1 && first <= second ? 2 : 3;
    std::array<Texel, 4> palette{from_565(first), from_565(second)};
    for (unsigned step = 1; step < steps; ++step) {
        for (size_t c = 0; c < 4; ++c) palette[1 + step][c] = between(palette[0][c], palette[1][c], step, steps);
    }
    const auto indices = load<uint32_t>(block + 4);
    BlockTexels texels;
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = palette[indices >> (2 * i) & 3];
    return texels;
}

void decode_channel(const uint8_t* block, size_t channel, BlockTexels& texels) {
    // With five steps the loop stops at entry 5, so that entries 6 and 7 keep the 0 and 255 set
    // here; with seven it overwrites both.
    std::array<uint8_t, 8> palette{block[0], block[1], 0, 0, 0, 0, 0, 255};
    const unsigned steps = block[0] > block[1] ? 7 : 5;
    for (unsigned step = 1; step < steps; ++step) palette[1 + step] = between(block[0], block[1], step, steps);
    // Shifts out the two endpoints, leaving 48 bits: three for each of 16 texels.
    const uint64_t indices = load<uint64_t>(block) >> 16;
    for (size_t i = 0; i < texels.size(); ++i) texels[i][channel] = palette[indices >> (3 * i) & 7];
}

BlockTexels decode_block(BlockFormat format, const uint8_t* block) {
    if (format == Bc7) return decode_bc7_block(block);
    if (format == Bc1) return decode_colours(block, format);
    BlockTexels texels;
    if (format == Bc3) {
        // Colours come second in the block but are decoded first, since they set whole texels and
        // would overwrite the alpha.
        texels = decode_colours(block + 8, format);
        decode_channel(block, 3, texels);
        return texels;
    }
    texels.fill({0, 0, 0, 255});
    decode_channel(block, 0, texels);
    if (format == Bc5) {
        decode_channel(block + 8, 1, texels);
    } else {
        for (Texel& texel : texels) texel[1] = texel[2] = texel[0];
    }
    return texels;
}

}  // namespace

ViewResult<BlockFormat> block_format(std::string_view pixel_format) {
    for (const auto& [name, format] : formats_by_name) {
        if (name == pixel_format) return format;
    }
    return refuse("format {} non pris en charge", pixel_format);
}

size_t blocks_size(BlockFormat format, size_t width, size_t height) {
    // Partial blocks count as whole ones: 5 × 3 pixels in BC1 take 2 × 1 × 8 = 16 bytes.
    return div_ceil(width, block_side) * div_ceil(height, block_side) * block_size(format);
}

void decode_bcn(BlockFormat format, ByteView data, RgbaPicture& out) {
    const uint8_t* block = data.data();
    for (size_t y = 0; y < out.height; y += block_side) {
        // `block` moves on by a whole block even where the picture shows just a part of it.
        for (size_t x = 0; x < out.width; x += block_side, block += block_size(format)) {
            const BlockTexels texels = decode_block(format, block);
            // At the right edge the row is cut: a picture 5 pixels wide takes one pixel, 4 bytes,
            // from its second block.
            const size_t row_size = std::min(block_side, out.width - x) * sizeof(Texel);
            for (size_t row = 0; row < std::min(block_side, out.height - y); ++row) {
                std::memcpy(out.at(x, y + row), &texels[row * block_side], row_size);
            }
        }
    }
}

void complete_normals(RgbaPicture& picture) {
    for (size_t i = 0; i < picture.pixels.size(); i += 4) picture.pixels[i + 2] = picture.pixels[i + 3] = 255;
}

ViewResult<RgbaPicture> decode_mip(BlockFormat format, ByteView data, size_t width, size_t height) {
    // Must precede the decoding, which reads as many blocks as the size asks for. Surplus bytes
    // are ignored.
    if (data.size() < blocks_size(format, width, height)) {
        return refuse("blocs : {} octets pour {} × {}", data.size(), width, height);
    }
    RgbaPicture picture(width, height);
    decode_bcn(format, data, picture);
    if (format == Bc5) complete_normals(picture);
    if (format == Bc4) {
        // `decode_bcn` leaves BC4 opaque; here the value is copied to alpha as well.
        for (size_t i = 0; i < picture.pixels.size(); i += 4) picture.pixels[i + 3] = picture.pixels[i];
    }
    return picture;
}

}  // namespace marl::view
