#pragma once

// Where the tiles of a virtual texture lie in its bulk data, and the header that tells the game.

#include <array>
#include <vector>

#include "marl-uasset/asset/block_compression.hpp"

namespace marl::uasset {

/// Pixels that a stored tile repeats of its neighbours on every side, so that filtering never leaves it.
inline constexpr size_t vt_tile_border = 4;

struct VtMip {
    size_t size = 0;  ///< Pixels a side.
    size_t tiles_per_side = 0;
    size_t chunk = 0;
    size_t offset = 0;  ///< Of its first tile, in its chunk.

    [[nodiscard]] size_t tile_count() const { return tiles_per_side * tiles_per_side; }
};

enum class VtChunks {
    Single,
    Streamed,  ///< Each large mip has a chunk of its own, which the game loads apart.
};

struct VtLayout {
    BlockFormat format = BlockFormat::Bc1;
    VtChunks chunks = VtChunks::Single;
    size_t tile_size = 0;       ///< Pixels a side, without the border.
    std::vector<VtMip> mips{};  ///< From the full size down to one pixel.
    std::vector<size_t> chunk_sizes{};

    [[nodiscard]] size_t stored_tile_size() const { return tile_size + 2 * vt_tile_border; }
    [[nodiscard]] size_t tile_bytes() const { return compressed_size(format, stored_tile_size(), stored_tile_size()); }
};

/// `size` and `tile_size` are powers of two.
[[nodiscard]] VtLayout lay_out_vt(BlockFormat format, size_t size, size_t tile_size, VtChunks chunks);

/// The pixels of its mip that a stored tile shows, border included. Beyond the mip's edge, the edge is repeated.
struct VtTilePixels {
    std::vector<size_t> columns;
    std::vector<size_t> rows;
};

/// Tiles are numbered in Morton order.
[[nodiscard]] VtTilePixels vt_tile_pixels(const VtLayout& layout, const VtMip& mip, size_t tile);

/// Compresses one tile into its place in the mip's chunk. `fill_row(columns, y, pixels)` gives the RGBA, R in the low
/// byte, of those columns of the mip's row `y`.
template <class FillRow>
void compress_vt_tile(const VtLayout& layout, const VtMip& mip, size_t tile, std::span<uint8_t> chunk,
                      const FillRow& fill_row) {
    const auto [columns, rows] = vt_tile_pixels(layout, mip, tile);
    std::vector<uint32_t> picture(columns.size() * rows.size());
    for (size_t row = 0; row < rows.size(); ++row) {
        fill_row(columns, rows[row], std::span(picture).subspan(row * columns.size(), columns.size()));
    }
    compress_blocks(layout.format, {raw_bytes(picture), columns.size(), rows.size()},
                    chunk.subspan(mip.offset + tile * layout.tile_bytes(), layout.tile_bytes()));
}

/// The SHA-1 of a chunk.
using VtChunkHash = std::array<uint8_t, 20>;

/// `fallback` is the RGBA shown until the first tile is loaded. One hash for each chunk.
[[nodiscard]] Bytes write_vt_header(const VtLayout& layout, const std::array<float, 4>& fallback,
                                    std::span<const VtChunkHash> hashes);

}  // namespace marl::uasset
