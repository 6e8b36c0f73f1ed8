/*
 * Parses the native tail of a cooked texture and decodes one level of it. One cursor runs through
 * the size, the format and then the mips, whose blocks lie either in the tail itself or in the
 * .ubulk that the bulk table points to. A texture that declares no mips is handed with the same
 * cursor to `read_virtual_texture`. Errors of any step end the reading and are returned.
 */
#include "marl-view/texture/texture_mips.hpp"

#include <algorithm>

#include "marl-view/texture/virtual_texture.hpp"

namespace marl::view {
namespace {

// Covers the fixed-offset accesses at 8 and 32, which are made without the cursor.
constexpr size_t min_tail_size = 40;
constexpr size_t cooked_flag_at = 8;
constexpr size_t platform_data_at = 32;
// The bulk index and the three sizes, four bytes each; the blocks themselves may be elsewhere.
constexpr size_t min_mip_size = 16;
constexpr uint32_t max_texture_side = 16384;

// Bits of PackedData.
constexpr uint32_t cube_map = 1U << 31;
constexpr uint32_t has_optional_data = 1U << 30;
constexpr uint32_t has_processor_copy = 1U << 29;

// `blocks` is a view of the tail or of the .ubulk, so it is valid only as long as they are.
struct StoredMip {
    ByteView blocks;
    uint32_t width = 0;
    uint32_t height = 0;
};

ViewResult<GameTexture> read_size_and_format(Cursor& cursor) {
    GameTexture texture;
    MARL_TRY(cursor.skip(16, "données dérivées"));
    MARL_TRY(texture.size_x, cursor.read_u32("SizeX"));
    MARL_TRY(texture.size_y, cursor.read_u32("SizeY"));
    MARL_TRY(const auto packed, cursor.read_u32("PackedData"));
    // The smaller side catches a zero in either one, the larger the upper limit.
    if (std::min(texture.size_x, texture.size_y) == 0 || std::max(texture.size_x, texture.size_y) > max_texture_side) {
        return refuse("côté {} × {}", texture.size_x, texture.size_y);
    }
    MARL_TRY(texture.format, cursor.read_fstring("format"));
    // These bytes come after the format string, though the flag announcing them comes before it.
    if (packed & has_optional_data) MARL_TRY(cursor.skip(8, "OptData"));
    if (packed & (cube_map | has_processor_copy)) return refuse("texture à copie processeur ou cubique");
    return texture;
}

ViewResult<StoredMip> read_mip(Cursor& cursor, const BulkData& bulk) {
    StoredMip mip;
    MARL_TRY(const auto index, cursor.read_u32("index de bulk"));
    MARL_TRY(const auto entry, bulk.entry(index));
    if (entry.in_ubulk()) {
        if (!bulk.ubulk) return refuse("mip dans un .ubulk absent");
        MARL_TRY(mip.blocks, entry.payload_in(*bulk.ubulk, "mip"));
    } else {
        // Inline blocks sit between the index and the sizes, so they must be taken to reach the
        // latter. The entry's offset is not used here.
        MARL_TRY(mip.blocks, cursor.take(entry.size, "mip en ligne"));
    }
    MARL_TRY(mip.width, cursor.read_u32("SizeX"));
    MARL_TRY(mip.height, cursor.read_u32("SizeY"));
    MARL_TRY(cursor.skip(4, "SizeZ"));
    return mip;
}

}  // namespace

ViewResult<GameTexture> read_texture_mips(ByteView tail, const BulkData& bulk, size_t max_side) {
    if (tail.size() < min_tail_size || load<uint32_t>(&tail[cooked_flag_at]) != 1) {
        return refuse("queue de texture inattendue");
    }
    Cursor cursor{tail.subspan(platform_data_at)};
    MARL_TRY(auto texture, read_size_and_format(cursor));
    MARL_TRY(const auto format, block_format(texture.format));
    MARL_TRY(const auto first_level, cursor.read_u32("FirstMipToSerialize"));
    MARL_TRY(texture.mip_count, cursor.read_count(min_mip_size, "mips"));
    // The virtual flag is read at this point only when there are no mips; otherwise the next word
    // is already the first mip's bulk index.
    if (texture.mip_count == 0) {
        MARL_TRY(const auto is_virtual, cursor.read_u32("bIsVirtual"));
        if (is_virtual != 1) return refuse("texture sans mip");
        return read_virtual_texture(cursor, std::move(texture), format, bulk, max_side);
    }

    // Goes on after a level has been chosen, so that damage in the later mips is refused too.
    for (size_t i = 0; i < texture.mip_count; ++i) {
        MARL_TRY(const auto mip, read_mip(cursor, bulk));
        if (mip.width == 0 || mip.width > texture.size_x || mip.height == 0 || mip.height > texture.size_y) {
            return refuse("mip {} : {} × {}", i, mip.width, mip.height);
        }
        // An empty picture means that none has been chosen yet; a decoded one has pixels since
        // both sides are non-zero. The first mip that fits wins, which is the largest when they
        // are stored in descending order.
        if (texture.picture.pixels.empty() && std::max(mip.width, mip.height) <= max_side) {
            MARL_TRY(texture.picture, decode_mip(format, mip.blocks, mip.width, mip.height));
            // Counts from the full chain: with two levels not stored, the third stored mip is
            // level 2 + 2 = 4.
            texture.level = first_level + i;
        }
    }
    if (texture.picture.pixels.empty()) return refuse("aucun mip de côté ≤ {}", max_side);
    return texture;
}

}  // namespace marl::view
