/*
 * Checks the decoding of blocks, the choice of a level and the pasting of virtual tiles against
 * small textures whose pixel values tell which mip or tile they came from. The refusal tests start
 * from a sound sample, spoil one thing and compare the whole error message, which also pins the
 * check that fires first.
 */
#include <gmock/gmock.h>

#include "marl-view/tests/sample_textures.hpp"
#include "marl-view/texture/block_decoding.hpp"
#include "tests/support/must.hpp"

namespace marl::view {
namespace {

using namespace test;
using testing::ElementsAre;

TEST(BlockDecoding, FillsTheChannelsThatAFormatLacks) {
    // Long enough for the 16 bytes of a BC5 block, whose second channel starts at byte 8; BC4
    // reads the first 8 alone.
    Bytes block(20);
    block[0] = 10;
    block[8] = 20;
    EXPECT_EQ(must(decode_mip(BlockFormat::Bc4, block, 1, 1)).pixel(0, 0), 0x0A0A0A0A);
    EXPECT_EQ(must(decode_mip(BlockFormat::Bc5, block, 1, 1)).pixel(0, 0), 0xFFFF140A);
    // 5 × 3 pixels round up to 2 × 1 blocks of 8 bytes, so 15 bytes are one short.
    EXPECT_EQ(error_of(decode_mip(BlockFormat::Bc1, Bytes(15), 5, 3)), "blocs : 15 octets pour 5 × 3");
}

TEST(TextureMips, ShowsTheLargestLevelThatFits) {
    const GameTexture streamed = must(sample_mips().read(512));
    // The sample starts at level 2 of the full chain, so its first stored mip, 16 × 8, is reported
    // as level 2 and not 0.
    EXPECT_EQ(streamed.level, 2);
    EXPECT_EQ(streamed.picture.pixel(15, 7), 0x0A0A0A0A);

    const GameTexture small = must(sample_mips().read(7));
    // The sides 16 and 8 exceed 7, so the third stored mip, 4 × 2, is taken: level 2 + 2 = 4,
    // filled with 10 + 2 = 0x0C. `size_x` remains that of the whole texture.
    EXPECT_EQ(std::tuple(small.level, small.mip_count, small.size_x, small.picture.width, small.picture.height),
              std::tuple(4, 5, 64, 4, 2));
    EXPECT_EQ(small.picture.pixel(3, 1), 0x0C0C0C0C);
    EXPECT_EQ(error_of(sample_mips().read(0)), "aucun mip de côté ≤ 0");
}

TEST(TextureMips, RefusesDamagedData) {
    constexpr size_t size_x_at = 48;
    // PackedData follows the two sides at offset 56; being little-endian, it has its cube map bit
    // in the top byte, 59.
    constexpr size_t packed_top_at = 59;
    const std::pair<void (*)(SampleTexture&), std::string_view> cases[] = {
        {[](SampleTexture& t) { t.tail[8] = 0; }, "queue de texture inattendue"},
        {[](SampleTexture& t) { store<uint32_t>(&t.tail[size_x_at], 16385); }, "côté 16385 × 32"},
        {[](SampleTexture& t) { t.tail[packed_top_at] = 0x80; }, "texture à copie processeur ou cubique"},
        {[](SampleTexture& t) { t = sample_mips("pf_bc4"); }, "format pf_bc4 non pris en charge"},
        {[](SampleTexture& t) { t.entries.pop_back(); }, "index de bulk hors de la table"},
        {[](SampleTexture& t) { t.ubulk.reset(); }, "mip dans un .ubulk absent"},
        {[](SampleTexture& t) { t.ubulk->pop_back(); }, "mip hors du .ubulk"},
        {[](SampleTexture& t) { t.entries[0].offset = UINT64_MAX; }, "débordement"},
        {[](SampleTexture& t) { t.tail[t.tail.size() - 12] = 0; }, "mip 4 : 0 × 1"},
    };
    for (const auto& [spoil, error] : cases) {
        SampleTexture texture = sample_mips();
        spoil(texture);
        // With a limit of 4 the third mip is the one shown, yet faults in the first and the last
        // are still reported, because the reader goes through the whole chain.
        EXPECT_EQ(error_of(texture.read(4)), error);
    }
}

/// The last pixel of each of the 3 × 2 tiles, which touches its border or the picture's edge.
std::vector<int> tile_corners(const SampleTiles& tiles) {
    const GameTexture texture = must(sample_virtual_texture(tiles).read(512));
    std::vector<int> values;
    // Tiles of 8 pixels end at x = 7 and 15 and at y = 7; the picture cuts the last column at 19
    // and the last row at 11. A tile pasted with a wrong shift would bring in the 255 of its
    // border.
    for (const size_t y : {7U, 11U}) {
        for (const size_t x : {7U, 15U, 19U}) values.push_back(*texture.picture.at(x, y));
    }
    return values;
}

TEST(VirtualTexture, PastesTilesByTheirMortonAddressWithoutTheirBorder) {
    // Morton addresses interleave the bits of x and y, so the upper row of tiles has addresses 0,
    // 1, 4 and the lower 2, 3, 6.
    EXPECT_THAT(tile_corners({}), ElementsAre(10, 11, 14, 12, 13, 16));
    // A run maps its start to its offset and counts on from there: address 2 is one past the start
    // 1, giving tile 5 + 1 and the value 16. Address 0 precedes the first run, and 3 and 4 fall in
    // the run marked 0xFFFFFFFF, so these stay 0.
    EXPECT_THAT(tile_corners({.addresses = {1, 3, 6}, .offsets = {5, 0xFFFFFFFF, 0}}),
                ElementsAre(0, 15, 0, 16, 0, 10));
    // Out of order, the last run that has started wins.
    EXPECT_THAT(tile_corners({.addresses = {0, 4, 2}, .offsets = {0, 7, 1}}), ElementsAre(10, 11, 13, 11, 12, 15));
}

TEST(VirtualTexture, FallsBackOnItsSmallestLevelUnlessThatIsHuge) {
    const auto read = [](uint32_t levels, size_t max_side) {
        return sample_virtual_texture({.width = 16384, .height = 16384, .levels = levels, .addresses = {}})
            .read(max_side);
    };
    // 16384 halved five times is 512, the first level to fit.
    EXPECT_EQ(must(read(8, 512)).level, 5);
    // No level reaches 16, so the last of the eight is returned although it is larger: 16384 >> 7
    // = 128.
    EXPECT_EQ(must(read(8, 16)).picture.width, 128);
    EXPECT_EQ(error_of(read(1, 512)), "côté 16384 × 16384");
}

TEST(VirtualTexture, RefusesDamagedTables) {
    const std::pair<SampleTiles, std::string_view> cases[] = {
        {{.tile_size = 6}, "texture virtuelle : 1 couches, tuiles 6 + 4"},
        {{.tile_size = 12}, "tuile de 128 octets"},
        {{.levels = 0}, "texture virtuelle : mips incohérents"},
        {{.chunk = 1}, "morceau absent"},
        {{.offsets = {2}}, "tuile hors du morceau"},
    };
    // An offset of 2 sends address 6 to tile 8, just past the tiles 0 to 7 of the sample; tiles of
    // 12 + 2 × 4 pixels would take 25 blocks, 200 bytes instead of 128.
    for (const auto& [tiles, error] : cases) EXPECT_EQ(error_of(sample_virtual_texture(tiles).read(512)), error);

    SampleTexture texture = sample_virtual_texture();
    texture.ubulk.reset();
    EXPECT_EQ(error_of(texture.read(512)), "texture virtuelle sans .ubulk");
}

}  // namespace
}  // namespace marl::view
