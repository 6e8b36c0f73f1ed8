#pragma once

// The native data of small textures, written field by field so that a test can spoil any of them.

#include "marl-view/texture/texture_mips.hpp"

namespace marl::view {

struct SampleTexture {
    Bytes tail;
    std::vector<BulkDataEntry> entries{};
    std::optional<Bytes> ubulk = Bytes();

    [[nodiscard]] ViewResult<GameTexture> read(size_t max_side) const {
        return read_texture_mips(tail, {entries, ubulk}, max_side);
    }
};

/// Mips of 16 × 8 down to 1 × 1 after two that are not stored; the first lies in the .ubulk.
/// As BC4, every pixel of stored mip `i` is 10 + i.
[[nodiscard]] SampleTexture sample_mips(std::string_view format = "PF_BC4");

/// BC4 tiles of 8 pixels with a border of 4. Tile number `n` is 10 + n inside and 255 in its border.
struct SampleTiles {
    uint32_t width = 20;
    uint32_t height = 12;
    uint32_t levels = 2;
    uint32_t tile_size = 8;
    std::vector<uint32_t> addresses = {0};  ///< The same for every level.
    std::vector<uint32_t> offsets = {0};
    uint32_t chunk = 0;
};
[[nodiscard]] SampleTexture sample_virtual_texture(const SampleTiles& tiles = {});

}  // namespace marl::view
