#pragma once

#include "marl-base/cursor.hpp"
#include "marl-view/texture/block_decoding.hpp"
#include "marl-view/texture/texture_mips.hpp"

namespace marl::view {

/// Completes `texture`, whose size and format are known, from the tables at the cursor and the tiles in the .ubulk.
/// A tile that is not stored stays transparent.
[[nodiscard]] ViewResult<GameTexture> read_virtual_texture(Cursor& cursor, GameTexture texture, BlockFormat format,
                                                           const BulkData& bulk, size_t max_side);

}  // namespace marl::view
