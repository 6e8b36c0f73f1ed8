/*
 * Checks block compression, mip chains and the two kinds of virtual texture built on them: small
 * ones written from a picture, and the large ground colour whose pixels come from a sampler
 * callback. Expected offsets are worked out by hand from the tile sizes, and decoded_pixel()
 * unpacks single blocks so that colours can be compared at chosen places in a tile. Several tests
 * repeat the work with different worker counts and expect identical bytes. That count is shared
 * state, so they set it back to 0 when done.
 */
#include "marl-uasset/asset/virtual_texture.hpp"

#include <gmock/gmock.h>
#include <squish.h>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/sha1.hpp"
#include "marl-base/vec.hpp"
#include "marl-uasset/asset/ground_colour.hpp"
#include "standin/game/texture.hpp"
#include "tests/support/must.hpp"

namespace marl::uasset {
namespace {

using standin::paint;
using test::must;
using testing::ElementsAre;

// The lowest byte is red and the highest alpha, the order in which squish lays out its bytes when
// they are loaded as one little-endian word.
constexpr uint32_t red = 0xFF0000FF, green = 0xFF00FF00, blue = 0xFFFF0000, white = 0xFFFFFFFF;

/// One pixel of a square picture of blocks.
uint32_t decoded_pixel(ByteView blocks, int flags, size_t side, size_t x, size_t y) {
    std::array<uint8_t, 64> block{};
    const size_t block_size = flags == squish::kDxt1 ? 8 : 16;
    // Blocks run row by row, and a partial block at the edge counts as a whole one. In a tile of
    // side 136 there are 34 per row, so pixel (68, 68) is in block 17 * 34 + 17 = 595.
    squish::Decompress(block.data(), &blocks[(y / 4 * div_ceil(side, 4) + x / 4) * block_size], flags);
    return load<uint32_t>(&block[(y % 4 * 4 + x % 4) * 4]);
}

TEST(BlockCompression, BandsOnThreadsGiveTheBytesOfOnePass) {
    const MipLevel noise =
        paint(128, [](size_t x, size_t y) { return static_cast<uint32_t>((x / 8 + y) * 0x9E3779B1); });
    // Neither side is a multiple of 4, so the last column and row of blocks are partly outside the
    // picture: 50 and 70 pixels need 13 and 18 blocks.
    const PictureView picture{noise.pixels, 50, 70};
    for (const BlockFormat format : {BlockFormat::Bc1, BlockFormat::Bc3, BlockFormat::Bc5}) {
        Bytes blocks(13 * 18 * (format == BlockFormat::Bc1 ? 8 : 16));
        compress_blocks(format, picture, blocks);
        EXPECT_EQ(compress_picture(format, picture), blocks);

        // A chain of pictures at once: each band lands in its own picture's blocks.
        const PictureView corner{noise.pixels, 5, 3};
        Bytes corner_blocks(2 * (format == BlockFormat::Bc1 ? 8 : 16));
        compress_blocks(format, corner, corner_blocks);
        EXPECT_THAT(compress_pictures(format, std::array{picture, corner, picture}),
                    ElementsAre(blocks, corner_blocks, blocks));
    }
}

TEST(BlockCompression, EachFormatKeepsItsChannels) {
    const MipLevel picture = paint(8, [](size_t x, size_t) { return x < 4 ? 0x8000FF00 : 0xFF332211; });
    for (const BlockFit fit : {BlockFit::Fast, BlockFit::Perceptual}) {
        EXPECT_EQ(decoded_pixel(compress_picture(BlockFormat::Bc3, picture.view(), fit), squish::kDxt5, 8, 1, 5),
                  0x8000FF00);
    }
    // Each half of a BC5 block is coded like the alpha of a BC3 block: red, then green.
    const Bytes bc5 = compress_picture(BlockFormat::Bc5, picture.view());
    // Decoding as DXT5 makes the first 8 bytes of a block its alpha, so the top byte of the pixel
    // is the red channel; the rest of the result means nothing.
    EXPECT_EQ(decoded_pixel(bc5, squish::kDxt5, 8, 4, 0) >> 24, 0x11);
    // Starting 8 bytes later puts the green half of each block where the decoder expects alpha.
    EXPECT_EQ(decoded_pixel(ByteView(bc5).subspan(8), squish::kDxt5, 8, 4, 0) >> 24, 0x22);
}

TEST(VirtualTexture, MipsAreRoundedAverages) {
    const auto chain = build_mip_chain({0, 0, 9, 255, 1, 0, 9, 255, 2, 0, 9, 255, 3, 1, 9, 0}, 2);
    ASSERT_EQ(chain.size(), 2);
    // Each channel is (sum + 2) / 4: red 0 + 1 + 2 + 3 gives 8 / 4 = 2, green 3 / 4 = 0, and alpha
    // 767 / 4 = 191.
    EXPECT_THAT(chain[1].pixels, ElementsAre(2, 0, 9, 191));

    // Rows far down a large picture, which are halved apart from the first ones.
    const MipLevel noise =
        paint(2048, [](size_t x, size_t y) { return static_cast<uint32_t>((x * 7 + y) * 0x9E3779B1); });
    const auto large = build_mip_chain(noise.pixels, 2048);
    for (const auto& [x, y] : {std::pair<size_t, size_t>{0, 0}, {3, 256}, {1023, 700}, {100, 1023}}) {
        for (size_t c = 0; c < 4; ++c) {
            const auto at = [&](size_t dx, size_t dy) {
                return noise.pixels[((2 * y + dy) * 2048 + 2 * x + dx) * 4 + c];
            };
            EXPECT_EQ(large[1].pixels[(y * 1024 + x) * 4 + c], (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
    }
}

TEST(VirtualTexture, TheHeaderOfOnePixel) {
    const VtBuiltData built = must(write_vt_built_data(Bytes{255, 0, 51, 255}, 1, BlockFormat::Bc5));
    // A tile is 128 pixels plus a border of 4 on each side, so 136, or 34 blocks: 34 * 34 * 16 =
    // 18496 bytes. Four bytes precede the tiles of a chunk.
    ASSERT_EQ(built.bulk.size(), 4 + 18496);

    Bytes expected(16);
    const auto words = [&](std::vector<uint32_t> values) { put_bytes(expected, raw_bytes(values)); };
    words({1, 1, 1});
    put_fstring(expected, "PF_BC5");
    words({0, 0, 1, 1, 1, 1, 1, 128, 4, 1, 18496, 1, 1, 1, 1, 0, 1, 4, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0});
    put_fstring(expected, "PF_BC5");
    // The colour of the single pixel as floats, with 51 / 255 = 0.2.
    put_bytes(expected, raw_bytes(std::array{1.0f, 0.0f, 0.2f, 1.0f}));
    words({1});
    // The hash covers the whole chunk, its four leading bytes included.
    put_bytes(expected, sha1(built.bulk));
    words({18500, 4});
    put_u8(expected, 4);
    words({0, 0});
    EXPECT_EQ(built.header, expected);
}

TEST(VirtualTexture, TilesComeInMortonOrderWithTheirNeighboursInTheBorder) {
    constexpr uint32_t quadrants[] = {red, green, blue, white};
    const MipLevel picture = paint(256, [&](size_t x, size_t y) { return quadrants[x / 128 + y / 128 * 2]; });
    const VtBuiltData built = must(write_vt_built_data(picture.pixels, 256, BlockFormat::Bc3));
    // The first mip has four tiles and the eight smaller ones, from 128 down to 1, have one each.
    ASSERT_EQ(built.bulk.size(), 4 + (4 + 8) * 18496);
    const auto pixel = [&](size_t tile, size_t x, size_t y) {
        return decoded_pixel(ByteView(built.bulk).subspan(4 + tile * 18496), squish::kDxt5, 136, x, y);
    };
    for (size_t tile = 0; tile < 4; ++tile) EXPECT_EQ(pixel(tile, 68, 68), quadrants[tile]);
    // The tile's own pixels run from 4 to 131. Column 132 of tile 0 already shows its right
    // neighbour and row 132 the one below, while the corner of tile 3 shows tile 0 diagonally. At
    // (0, 0) there is no neighbour, so the picture's edge is repeated.
    EXPECT_THAT((std::array{pixel(0, 0, 0), pixel(0, 131, 131), pixel(0, 132, 0), pixel(0, 0, 132), pixel(3, 3, 3)}),
                ElementsAre(red, red, green, blue, red));
    EXPECT_EQ(pixel(4, 135, 135), white) << "the second mip repeats its edge";
}

TEST(VirtualTexture, RefusesWhatItCannotTile) {
    // 36 bytes do match 3 × 3 pixels, so that size is refused for not being a power of two; for 2
    // and 16384 the byte count is wrong as well.
    for (const size_t size : {0, 3, 2, 16384}) {
        EXPECT_THAT(test::error_of(write_vt_built_data(Bytes(36), size, BlockFormat::Bc3)),
                    testing::EndsWith(format("image de 36 octets pour {0} × {0}", size)));
    }
    // The pixel itself is fine, as the one-pixel test shows with another format; it is the format
    // that is refused here.
    EXPECT_FALSE(write_vt_built_data(Bytes(4), 1, BlockFormat::Bc1));
}

TEST(GroundColour, HasTheLayoutOfTheGamesTexture) {
    const VtLayout layout = ground_colour_layout();
    // A tile of 264 pixels takes 66 * 66 * 8 = 34,848 bytes. The first mip has 64 * 64 tiles, and
    // 4 + 4096 * 34,848 = 142,737,412.
    EXPECT_THAT(layout.chunk_sizes, ElementsAre(142'737'412, 35'684'356, 8'921'092, 2'230'276, 557'572, 453'028));
    ASSERT_EQ(layout.mips.size(), 15);
    for (size_t mip = 0; mip < 15; ++mip) {
        EXPECT_EQ(layout.mips[mip].chunk, std::min<size_t>(mip, 5));
        // The last chunk opens with the four tiles of mip 5, so mip 6 starts at 4 + 4 * 34,848 =
        // 139,396, and each later mip adds one tile.
        EXPECT_EQ(layout.mips[mip].offset, mip < 6 ? 4 : 139'396 + (mip - 6) * 34'848);
    }
    const Bytes header = write_vt_header(layout, {}, std::vector<VtChunkHash>(6));
    // The first four bytes are 0x0006E9A4, or 453,028, the size of the last chunk.
    EXPECT_THAT(to_bytes(ByteView(header).last(17)),
                ElementsAre(0xA4, 0xE9, 6, 0, 4, 0, 0, 0, 4, 4, 0, 0, 0, 5, 0, 0, 0));
    // Tile numbers interleave the bits of column and row, with the column in the lowest bit.
    // 0b100111 splits into column 011 = 3 and row 101 = 5; entry 4 is the first one past the
    // border.
    EXPECT_EQ(vt_tile_pixels(layout, layout.mips[0], 0b10'01'11).columns[4], 3 * 256);
    EXPECT_EQ(vt_tile_pixels(layout, layout.mips[0], 0b10'01'11).rows[4], 5 * 256);
}

TEST(GroundColour, SamplesTheRouteFrameWhateverTheNumberOfThreads) {
    // A quarter turn: the route's x runs against the columns, from 0 in the middle, and its y along the rows.
    const GroundArea area{0, 5000, 51200, 30600, 25600, 17800, pi / 2};
    const auto colour_at = [](Vec2 point, double footprint_m) -> uint32_t {
        // The last mip is one pixel that covers 512 m, so its sample must fall on the centre of
        // the area. Other footprints return black, which keeps these two mips apart from the rest.
        if (footprint_m == 512) return length(point) < 1e-9 ? 0x808080 : 0;
        if (footprint_m != 1) return 0;
        return point.x > 0 ? (point.y < 0 ? red : blue) : (point.y < 0 ? green : white);
    };
    const GroundSampler sample = [&](std::span<const Vec2> points, double footprint_m, std::span<uint32_t> colours) {
        for (size_t i = 0; i < points.size(); ++i) colours[i] = colour_at(points[i], footprint_m);
    };
    const StreamedVt built = build_ground_colour_vt(area, sample, 512);
    ASSERT_THAT(built.chunk_sizes, ElementsAre(built.bulk.size()));
    const auto centre_of = [&](size_t tile) {
        return decoded_pixel(ByteView(built.bulk).subspan(4 + tile * 34848), squish::kDxt1, 264, 132, 132);
    };
    EXPECT_THAT((std::array{centre_of(0), centre_of(1), centre_of(2), centre_of(3)}),
                ElementsAre(red, green, blue, white));

    const ByteView closing = ByteView(built.header).last(16 + 4 + 37);
    // The grey 0x80 is stored in linear light: 128 / 255 in sRGB is about 0.2158. Alpha is 1
    // although the sampler left its top byte at zero.
    EXPECT_NEAR(load<float>(&closing[0]), 0.2158, 1e-4);
    EXPECT_EQ(load<float>(&closing[12]), 1);
    // Behind the four floats and one word; 17 bytes follow the hash.
    EXPECT_EQ(load<VtChunkHash>(&closing[20]), sha1(built.bulk));

    set_worker_count(1);
    EXPECT_TRUE(build_ground_colour_vt(area, sample, 512).bulk == built.bulk);
    set_worker_count(0);
}

TEST(GroundColour, HashesEachChunkOnceAllItsTilesAreWritten) {
    // At 1024 the first mip has a chunk of its own and the smaller ones share a second.
    const GroundArea area{.max_x_cm = 102'400, .max_y_cm = 102'400};
    const GroundSampler sample = [](std::span<const Vec2> points, double footprint_m, std::span<uint32_t> colours) {
        for (size_t i = 0; i < points.size(); ++i) {
            // Dividing by the footprint gives a texel position, so the colours vary from pixel to
            // pixel and a misplaced tile would show.
            const Vec2 texel = points[i] / footprint_m;
            colours[i] = 0xFF000000 | static_cast<uint32_t>(texel.x * 7 + texel.y * 13) * 0x10305;
        }
    };
    const StreamedVt built = build_ground_colour_vt(area, sample, 1024);
    ASSERT_EQ(built.chunk_sizes.size(), 2);
    // Chunks lie end to end in the bulk data, so each size also tells where the next chunk begins.
    for (ByteView rest = built.bulk; const size_t chunk_size : built.chunk_sizes) {
        const VtChunkHash hash = sha1(rest.first(chunk_size));
        EXPECT_FALSE(std::ranges::search(built.header, hash).empty());
        rest = rest.subspan(chunk_size);
    }
    // A hash taken before the last tile of its chunk was written would differ from one run to
    // another, and the header with it.
    for (const size_t threads : {1, 3, 15}) {
        set_worker_count(threads);
        const StreamedVt again = build_ground_colour_vt(area, sample, 1024);
        EXPECT_TRUE(again.bulk == built.bulk && again.header == built.header) << threads << " threads";
    }
    set_worker_count(0);
}

}  // namespace
}  // namespace marl::uasset
