/*
 * Builds textures in memory that `read_texture_mips` can parse: a tail of native fields, a table
 * of bulk entries and a .ubulk payload. Both samples share the same opening fields, then continue
 * either with a chain of mips or with a tiled virtual texture. The fields have no names in the
 * output, so the order of the writes has to match the order in which the reader takes them.
 */
#include "marl-view/tests/sample_textures.hpp"

#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-view/texture/block_decoding.hpp"

namespace marl::view {
namespace {

void put_words(Bytes& out, const std::vector<uint32_t>& words) {
    for (const uint32_t word : words) put_u32(out, word);
}

void put_list(Bytes& out, const std::vector<uint32_t>& words) {
    put_count(out, words.size());
    put_words(out, words);
}

// The 48 bytes are the 32 ahead of the platform data and the 16 that `read_size_and_format` skips,
// so the width lands at offset 48.
Bytes tail_up_to_format(uint32_t width, uint32_t height, std::string_view format) {
    Bytes tail(48);
    tail[8] = 1;  // Cooked.
    put_words(tail, {width, height, 1});
    put_fstring(tail, format);
    return tail;
}

}  // namespace

SampleTexture sample_mips(std::string_view format) {
    constexpr uint32_t count = 5;
    SampleTexture texture{tail_up_to_format(64, 32, format)};
    put_words(texture.tail, {2, count});
    for (uint32_t mip = 0; mip < count; ++mip) {
        const uint32_t width = 16 >> mip;
        const uint32_t height = std::max(width / 2, 1U);
        // An unsupported format is still laid out as BC4, so that its refusal comes from the
        // reader and not from here.
        const size_t size = blocks_size(block_format(format).value_or(BlockFormat::Bc4), width, height);
        put_u32(texture.tail, mip);
        Bytes& home = mip == 0 ? *texture.ubulk : texture.tail;
        // Taken before the blocks are appended, while the size of `home` is still the start of the
        // payload.
        texture.entries.push_back({home.size(), size, mip == 0 ? BulkDataEntry::in_ubulk_flag : 0});
        // As a BC4 block, the low byte is the first endpoint and the zero indices above it all
        // select that endpoint.
        for (size_t at = 0; at < size; at += 8) put_u64(home, 10 + mip);
        put_words(texture.tail, {width, height, 1});
    }
    return texture;
}

SampleTexture sample_virtual_texture(const SampleTiles& tiles) {
    constexpr uint32_t tile_bytes = 16 * 8;
    constexpr uint32_t first_tile_at = 4;
    SampleTexture texture{tail_up_to_format(tiles.width, tiles.height, "PF_BC4")};
    Bytes& tail = texture.tail;
    // The second word is a mip count of zero, which makes the reader look at the next one, `true`,
    // as the virtual flag.
    put_words(tail, {0, 0, true, 1, 0, 0, 0, tiles.tile_size, 4});
    put_list(tail, {tile_bytes});
    put_words(tail, {tiles.levels, tiles.width, tiles.height});
    put_list(tail, std::vector(tiles.levels, tiles.chunk));
    put_list(tail, std::vector(tiles.levels, first_tile_at));
    put_count(tail, tiles.levels);
    for (uint32_t level = 0; level < tiles.levels; ++level) {
        put_words(tail, {0, 0, 0});
        put_list(tail, tiles.addresses);
        put_list(tail, tiles.offsets);
    }
    put_words(tail, {0, 0, 0});
    put_fstring(tail, "PF_BC4");
    put_bytes(tail, Bytes(16));
    put_count(tail, 1);
    put_bytes(tail, Bytes(37));

    texture.ubulk->resize(first_tile_at);
    for (uint64_t tile = 0; tile < 8; ++tile) {
        for (int block = 0; block < 16; ++block) {
            // A stored tile is 8 + 2 × 4 = 16 pixels wide, hence 4 × 4 blocks, of which these four
            // are the middle.
            const bool inside = block == 5 || block == 6 || block == 9 || block == 10;
            put_u64(*texture.ubulk, inside ? 10 + tile : 255);
        }
    }
    texture.entries = {{0, texture.ubulk->size(), BulkDataEntry::in_ubulk_flag}};
    return texture;
}

}  // namespace marl::view
