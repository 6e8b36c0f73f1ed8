/*
 * Turns one square RGBA8 picture into the header and bulk bytes of a virtual texture. The picture
 * is checked, laid out and halved down to one pixel, then the tiles of each mip are compressed to
 * the offsets that the layout gave them, in one shared buffer. That buffer is hashed only once
 * full, since the header carries its hash.
 */
#include "marl-uasset/asset/virtual_texture.hpp"

#include <algorithm>
#include <bit>

#include "marl-base/parallel.hpp"
#include "marl-base/sha1.hpp"
#include "marl-uasset/asset/virtual_texture_layout.hpp"

namespace marl::uasset {
namespace {

constexpr size_t channels = 4;
constexpr size_t tile_size = 128;
constexpr size_t max_size = 8192;
/// Of the halved picture, for a task of its own: smaller mips are halved on the calling thread.
constexpr size_t pixels_per_task = size_t{1} << 18;

// Each result is the rounded mean of a 2 × 2 block: 1, 2, 2 and 2 give (7 + 2) / 4 = 2. The side
// must be even.
MipLevel halve(const MipLevel& level) {
    MipLevel half{level.size / 2, Bytes(level.pixels.size() / 4)};
    const size_t row_size = level.size * channels;
    // A half of 1024 pixels a side is cut into batches of 256 rows; at 512 or less, one batch
    // takes it all.
    const size_t rows_per_task = std::max<size_t>(1, pixels_per_task / std::max<size_t>(1, half.size));
    parallel_batches(half.size, rows_per_task, [&](size_t begin, size_t end) {
        // Found from `begin`, so that each batch writes only its own rows.
        uint8_t* out = &half.pixels[begin * half.size * channels];
        for (size_t y = begin; y < end; ++y) {
            for (size_t x = 0; x < half.size; ++x) {
                const uint8_t* top = &level.pixels[2 * y * row_size + 2 * x * channels];
                const uint8_t* bottom = top + row_size;
                for (size_t c = 0; c < channels; ++c) {
                    *out++ =
                        static_cast<uint8_t>((top[c] + top[channels + c] + bottom[c] + bottom[channels + c] + 2) / 4);
                }
            }
        }
    });
    return half;
}

void compress_tiles(const VtLayout& layout, const VtMip& mip, const MipLevel& level, std::span<uint8_t> bulk) {
    const auto copy_row = [&](std::span<const size_t> columns, size_t y, std::span<uint32_t> pixels) {
        const uint8_t* row = &level.pixels[y * level.size * channels];
        for (size_t i = 0; i < columns.size(); ++i) pixels[i] = load<uint32_t>(row + columns[i] * channels);
    };
    for (size_t tile = 0; tile < mip.tile_count(); ++tile) compress_vt_tile(layout, mip, tile, bulk, copy_row);
}

}  // namespace

std::vector<MipLevel> build_mip_chain(Bytes rgba, size_t size) {
    std::vector<MipLevel> chain;
    chain.push_back({size, std::move(rgba)});
    while (chain.back().size > 1) chain.push_back(halve(chain.back()));
    return chain;
}

Result<VtBuiltData> write_vt_built_data(ByteView rgba, size_t size, BlockFormat format) {
    // Zero has no bit set, so it is refused too. The cap is tested before the product, which then
    // stays within 2^28.
    if (!std::has_single_bit(size) || size > max_size || rgba.size() != size * size * channels) {
        return invalid("texture virtuelle", "image de {} octets pour {} × {}", rgba.size(), size, size);
    }
    if (format == BlockFormat::Bc1) return unsupported("texture virtuelle en {}", pixel_format_name(format));

    // With a single chunk, its size is that of the whole buffer and the mip offsets apply to it
    // directly.
    const VtLayout layout = lay_out_vt(format, size, tile_size, VtChunks::Single);
    const std::vector<MipLevel> chain = build_mip_chain(to_bytes(rgba), size);
    Bytes bulk(layout.chunk_sizes.front());
    for (size_t mip = 0; mip < chain.size(); ++mip) compress_tiles(layout, layout.mips[mip], chain[mip], bulk);

    std::array<float, channels> fallback{};
    // The last mip is one pixel, the picture's mean colour but for rounding.
    for (size_t c = 0; c < channels; ++c) fallback[c] = chain.back().pixels[c] / 255.0f;
    const VtChunkHash hashes[] = {sha1(bulk)};
    return VtBuiltData{write_vt_header(layout, fallback, hashes), std::move(bulk)};
}

}  // namespace marl::uasset
