#pragma once

// The platform data of a cooked texture: a list of mips, or the tiles of a streaming virtual texture.

#include "marl-view/texture/bulk_data.hpp"
#include "marl-view/texture/rgba_picture.hpp"

namespace marl::view {

/// One level of a texture, decoded.
struct GameTexture {
    std::string format;   ///< "PF_DXT1"
    uint32_t size_x = 0;  ///< Of the full texture.
    uint32_t size_y = 0;
    size_t mip_count = 0;
    size_t level = 0;  ///< The one that `picture` shows.
    bool is_virtual = false;
    bool srgb = true;
    RgbaPicture picture{};
};

/// The largest level whose sides do not exceed `max_side`; for a virtual texture that has none, its smallest.
/// `tail` is what follows the properties of the texture's export.
[[nodiscard]] ViewResult<GameTexture> read_texture_mips(ByteView tail, const BulkData& bulk, size_t max_side);

}  // namespace marl::view
