/*
 * Decides where the tiles lie and writes the header that records it. `lay_out_vt` comes first: it
 * fixes the chunk and offset of each mip, which `vt_tile_pixels` and `write_vt_header` then take
 * as given. The header is built by appending alone, so the order of the calls is the order of the
 * bytes.
 */
#include "marl-uasset/asset/virtual_texture_layout.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"

namespace marl::uasset {
namespace {

/// Every chunk opens with this many zero bytes, where a codec would keep its settings.
constexpr size_t chunk_header_size = 4;
constexpr uint8_t raw_codec = 4;
constexpr size_t min_tiles_per_side_for_own_chunk = 3;

/// Bits 0, 2, 4… packed together.
size_t even_bits(size_t value) {
    size_t packed = 0;
    // Keeps every second bit: 13 (binary 1101) gives 3 and 13 >> 1 gives 2, so tile 13 is at
    // column 3, row 2.
    for (int bit = 0; value != 0; ++bit, value >>= 2) packed |= (value & 1) << bit;
    return packed;
}

std::vector<size_t> tile_axis(const VtLayout& layout, const VtMip& mip, size_t tile_position) {
    std::vector<size_t> pixels(layout.stored_tile_size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Counted from the start of the border, so that tile 0 needs no negative position. With
        // 128-pixel tiles, tile 1 of a 256-pixel mip runs from pixel 124 to 255, then repeats 255
        // four more times.
        const size_t from_border = tile_position * layout.tile_size + i;
        pixels[i] = clamp(from_border, vt_tile_border, vt_tile_border + mip.size - 1) - vt_tile_border;
    }
    return pixels;
}

void put_words(Bytes& out, std::initializer_list<size_t> words) {
    for (const size_t word : words) put_count(out, word);
}

void put_mip_tables(Bytes& out, const VtLayout& layout) {
    // Each table carries its own count, hence the same number three times.
    put_count(out, layout.mips.size());
    for (const VtMip& mip : layout.mips) put_count(out, mip.chunk);
    put_count(out, layout.mips.size());
    for (const VtMip& mip : layout.mips) put_count(out, mip.offset);
    put_count(out, layout.mips.size());
    for (const VtMip& mip : layout.mips) {
        put_words(out, {mip.tiles_per_side, mip.tiles_per_side, mip.tile_count()});
        put_words(out, {1, 0, 1, 0});  // A single run of tiles, from address 0 and at offset 0.
    }
    put_words(out, {0, 0, 0});  // The tables of an older layout.
}

void put_chunk_table(Bytes& out, const VtLayout& layout, std::span<const VtChunkHash> hashes) {
    const size_t payload_offset = layout.chunks == VtChunks::Streamed ? chunk_header_size : 0;
    put_count(out, hashes.size());
    for (size_t chunk = 0; chunk < hashes.size(); ++chunk) {
        put_bytes(out, hashes[chunk]);
        // The size includes the chunk's opening bytes, as `lay_out_vt` counts them in.
        put_words(out, {layout.chunk_sizes[chunk], chunk_header_size});
        put_u8(out, raw_codec);
        put_words(out, {payload_offset, chunk});
    }
}

}  // namespace

VtLayout lay_out_vt(BlockFormat format, size_t size, size_t tile_size, VtChunks chunks) {
    VtLayout layout{.format = format, .chunks = chunks, .tile_size = tile_size};
    bool starts_chunk = true;
    for (; size > 0; size /= 2) {
        if (starts_chunk) layout.chunk_sizes.push_back(chunk_header_size);
        // A mip starts where its chunk ends so far. In Bc3, a stored tile of 136 pixels a side
        // takes 34 × 34 blocks of 16 bytes, 18496 in all: for a picture of 256, the first three
        // mips lie at 4, 73988 and 92484.
        const VtMip mip{size, div_ceil(size, tile_size), layout.chunk_sizes.size() - 1, layout.chunk_sizes.back()};
        layout.mips.push_back(mip);
        layout.chunk_sizes.back() += mip.tile_count() * layout.tile_bytes();
        // Decided for the next mip. With tiles of 128, the sides 1024 and 512 get chunks of their
        // own, and 256 opens the one that the smaller mips share.
        starts_chunk = chunks == VtChunks::Streamed && mip.tiles_per_side >= min_tiles_per_side_for_own_chunk;
    }
    return layout;
}

VtTilePixels vt_tile_pixels(const VtLayout& layout, const VtMip& mip, size_t tile) {
    return {tile_axis(layout, mip, even_bits(tile)), tile_axis(layout, mip, even_bits(tile >> 1))};
}

Bytes write_vt_header(const VtLayout& layout, const std::array<float, 4>& fallback,
                      std::span<const VtChunkHash> hashes) {
    constexpr size_t derived_data_size = 16;
    // Needs a layout with at least one mip, thus one made for a size above 0.
    const size_t size = layout.mips.front().size;
    Bytes out(derived_data_size);
    put_words(out, {size, size, 1});
    put_fstring(out, pixel_format_name(layout.format));
    put_words(out, {0, 0, 1});     // No ordinary mip: the texture is virtual.
    put_words(out, {1, 1, 1, 1});  // One layer, in one block.
    put_words(out, {layout.tile_size, vt_tile_border, 1, layout.tile_bytes()});
    put_words(out, {layout.mips.size(), size, size});
    put_mip_tables(out, layout);
    put_fstring(out, pixel_format_name(layout.format));
    put_bytes(out, raw_bytes(fallback));
    put_chunk_table(out, layout, hashes);
    return out;
}

}  // namespace marl::uasset
