// The block decoders against another implementation: Pillow, which reads the same blocks from DDS files.

#include <gtest/gtest.h>

#include "marl-base/out.hpp"
#include "marl-base/split_mix.hpp"
#include "marl-view/texture/block_decoding.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::view {
namespace {

using namespace test;

// Not whole blocks, and enough of them for each of the 64 partitions of a BC7 mode to come up many times.
constexpr uint32_t width = 382;
constexpr uint32_t height = 381;

Bytes random_blocks(BlockFormat format) {
    SplitMix64 random{7};
    Bytes blocks(blocks_size(format, width, height));
    for (uint8_t& byte : blocks) byte = static_cast<uint8_t>(random.next_u64());
    if (format != BlockFormat::Bc7) return blocks;
    // A block's mode is the position of its lowest set bit: all eight in turn.
    for (size_t at = 0; at < blocks.size(); at += 16)
        blocks[at] = static_cast<uint8_t>((blocks[at] | 1) << (at / 16 % 8));
    return blocks;
}

Bytes dds_file(std::string_view four_cc, uint32_t dxgi_format, ByteView blocks) {
    Bytes file = to_bytes(as_bytes("DDS "));
    for (const uint32_t word : {124U, 0x1007U, height, width}) put_u32(file, word);
    file.resize(76);
    put_u32(file, 32);
    put_u32(file, 4);  // The format is told by its four characters.
    put_bytes(file, as_bytes(four_cc));
    file.resize(128);
    if (four_cc == "DX10") {
        for (const uint32_t word : {dxgi_format, 3U, 0U, 1U, 0U}) put_u32(file, word);
    }
    put_bytes(file, blocks);
    return file;
}

std::string decoded_by_pillow(ByteView dds) {
    const TempFolder folder;
    const Finished python = must(run_process(
        {"/usr/bin/python3",
         {"-c", "import sys, PIL.Image; sys.stdout.buffer.write(PIL.Image.open(sys.argv[1]).convert('RGBA').tobytes())",
          path_text(folder.write("blocks.dds", as_text(dds)))}}));
    EXPECT_EQ(python.code, 0) << python.errors;
    return python.output;
}

TEST(BlockDecoding, AgreesWithPillowOnRandomBlocks) {
    struct Case {
        std::string_view name;
        std::string_view four_cc;
        uint32_t dxgi_format;
        int rounding;  ///< Only BC7 prescribes how to round.
    };
    for (const Case& c : {Case{"PF_DXT1", "DXT1", 0, 1},
                          {"PF_DXT5", "DXT5", 0, 1},
                          {"PF_BC4", "ATI1", 0, 1},
                          {"PF_BC5", "DX10", 83, 1},
                          {"PF_BC7", "DX10", 98, 0}}) {
        const BlockFormat format = must(block_format(c.name));
        const Bytes blocks = random_blocks(format);
        RgbaPicture ours(width, height);
        decode_bcn(format, blocks, ours);

        const std::string theirs = decoded_by_pillow(dds_file(c.four_cc, c.dxgi_format, blocks));
        ASSERT_EQ(theirs.size(), ours.pixels.size()) << c.name;
        int worst = 0;
        for (size_t i = 0; i < theirs.size(); ++i) {
            worst = std::max(worst, std::abs(ours.pixels[i] - static_cast<uint8_t>(theirs[i])));
        }
        EXPECT_LE(worst, c.rounding) << c.name;
    }
}

}  // namespace
}  // namespace marl::view
