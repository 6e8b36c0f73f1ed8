#include "oarfish/decompress.hpp"

#include <gtest/gtest.h>

#include "marl-base/text.hpp"
#include "standin/codec/compress.hpp"
#include "standin/codec/samples.hpp"
#include "tests/support/must.hpp"

namespace oarfish {
namespace {

using namespace marl;
using namespace standin::codec;

constexpr Format formats[] = {Format::Kraken, Format::Mermaid, Format::Leviathan};

/// Returns the compressed size.
size_t expect_round_trip(const Bytes& plain, const Options& options) {
    const Bytes packed = compress(plain, options);
    Bytes decoded(plain.size(), 0xAA);
    EXPECT_EQ(test::must(decompress(packed, decoded)), packed.size());
    EXPECT_TRUE(decoded == plain);
    return packed.size();
}

/// The decoded text, or the error's.
std::string decode_hex(std::string_view hex, size_t size) {
    Bytes decoded(size);
    const auto result = decompress(from_hex(replace_all(hex, " ", "")).value(), decoded);
    return result ? std::string(as_text(decoded)) : result.error().text();
}

/// A block of one LZ sub-chunk whose raw prefix is "abcdefgh".
std::string lz_block(Format format, unsigned mode, std::string_view payload) {
    const size_t size = 8 + replace_all(payload, " ", "").size() / 2;
    return marl::format("8c{:02x} {:06x} {:06x} 6162636465666768 {}", static_cast<int>(format), size + 2,
                        0x800000 | mode << 19 | size, payload);
}

TEST(Decompress, ReadsEveryFormatModeAndCoding) {
    for (uint32_t turn = 0; turn < 3 * 6 * coding_count; ++turn) {
        SCOPED_TRACE(turn);
        const Options options = varied_options(turn);
        const Bytes plain = sample_data(12'000 + turn, turn, options.coding == Coding::ListedTans ? 9 : 256);
        EXPECT_LT(expect_round_trip(plain, options), plain.size() * 3 / 4);
    }
}

TEST(Decompress, ReadsSizesAroundEveryBoundary) {
    size_t turn = 0;
    for (const size_t size : {1, 7, 8, 9, 40, 0x10000, 0x10001, 0x20000, 0x20001, 0x30000, 0x40000, 0x40001, 0x58000}) {
        const Bytes plain = sample_data(size, 1);
        for (size_t i = 0; i < std::size(formats); ++i) {
            SCOPED_TRACE(size);
            expect_round_trip(plain, varied_options(turn++));
        }
    }
}

TEST(Decompress, MatchesReachIntoEarlierBlocksUnlessTheWindowIsReset) {
    Bytes plain = sample_data(0x40000, 2);
    put_bytes(plain, to_bytes(ByteView(plain).last(0x8000)));
    for (const Format format : formats) {
        const size_t chained = expect_round_trip(plain, {.format = format});
        EXPECT_GT(expect_round_trip(plain, {.format = format, .independent_blocks = true}), chained + 2000);
    }
}

TEST(Decompress, ReadsOffsetsOfManyMegabytes) {
    const Bytes repeated = sample_data(3000, 3);
    Bytes plain = repeated;
    plain.resize(17 << 20);
    put_bytes(plain, repeated);
    const size_t twice = 2 * compress(repeated).size();
    for (const Format format : formats) EXPECT_LT(expect_round_trip(plain, {.format = format}), twice);
}

TEST(Decompress, ReadsEntropyOnlySubChunks) {
    const Bytes plain = sample_data(0x21000, 4);
    EXPECT_LT(expect_round_trip(plain, {.entropy_only = true}), plain.size());
}

// Worked out by hand, so that a misreading shared with our encoder would still show.
TEST(Decompress, ReadsHandMadeBlocks) {
    EXPECT_EQ(decode_hex("", 0), "");
    EXPECT_EQ(decode_hex("4c0c 616263 ffff", 3), "abc");
    EXPECT_EQ(decode_hex("0c06 07ffff 7a", 4), "zzzz");
    EXPECT_EQ(decode_hex("0c0a 000005 800003 616263", 3), "abc");

    // Two literals, 16 bytes from the initial distance, 16 from the new offset 9, a last literal.
    EXPECT_EQ(decode_hex(lz_block(Format::Kraken, 1, "000003 58595a 8002 3af8 000001 01 8000 00 80"), 43),
              "abcdefgh"
              "XY"
              "cdefghXYcdefghXY"
              "YcdefghXYYcdefgh"
              "Z");
    // Delta literals +1 +1, 15 bytes from the last distance, 15 from the near offset 9, then 8 from the very start.
    EXPECT_EQ(decode_hex(lz_block(Format::Mermaid, 0, "8002 0101 8003 fa7803 0100 0900 001000 000000"), 48),
              "abcdefgh"
              "bc"
              "cdefghbccdefghb"
              "bccdefghbbccdef"
              "abcdefgh");
    // The first literal of a run has a lane of its own (+2), the second is +1; then a match of the listed 26 + 6.
    EXPECT_EQ(decode_hex(lz_block(Format::Leviathan, 2, "000000 8001 17 80 800101 800102 000001 17 80"), 42),
              "abcdefgh"
              "cc"
              "cdefghcccdefghcccdefghcccdefghcc");
}

std::string times(size_t count, std::string_view text) {
    std::string all;
    while (count-- > 0) all += text;
    return all;
}

std::string empty_lanes(size_t count) { return times(count, "8000"); }

TEST(Decompress, ReadsHandMadeLanesAndPieces) {
    using enum Format;
    // Literals at 8, 9 and 19 take the lanes 0, 1 and 3; commands at 8, 19 and 101 the lanes 0, 3 and 5. The match
    // lengths 9 and 81 are listed backwards, and the last match goes back to the offset before the new one.
    const std::string literal_lanes = "80 800101 800102 8000 800103";
    const std::string command_lanes = "83 80 800117 8000 8000 8001ef 8000 800126 8000 8000";
    EXPECT_EQ(decode_hex(lz_block(Leviathan, 3, "00000101 80024800" + literal_lanes + command_lanes + "00 80"), 109),
              "abcdefghbdcdefghbdcg" + times(9, "defghbdcg") + "efghbdcg");

    // After "h" comes lane 6, after "1" lane 3, after "z" lane 7, after "b" lane 6 again.
    const std::string by_previous = "80" + empty_lanes(3) + "80017a 8000 8000 80023141 800162" + empty_lanes(8);
    EXPECT_EQ(decode_hex(lz_block(Leviathan, 4, "000000 80020137" + by_previous + "0000011f 80"), 76),
              "abcdefgh1zbA" + times(8, "efgh1zbA"));
    EXPECT_EQ(decode_hex(lz_block(Leviathan, 4, "000000 80020237" + by_previous + "0000011f 80"), 77),
              "corrupt stream: leviathan: literal array exhausted");

    const std::string by_position = "80" + empty_lanes(8) + "800102 800101" + empty_lanes(6);
    EXPECT_EQ(decode_hex(lz_block(Leviathan, 5, "000000 800137" + by_position + "00000117 80"), 74),
              "abcdefghcc" + times(8, "cdefghcc"));

    // One long near match fills the first piece; the second's far offset counts back from its own start.
    EXPECT_TRUE(decode_hex(lz_block(Mermaid, 1, "8000 8002010b 0100 0100 0800 010000 feff00 fda83f"), 0x10010) ==
                times(0x2000, "abcdefgh") + "cdefghabcdefghab");
}

TEST(Decompress, SaysWhatIsWrongWithABlock) {
    using enum Format;
    const std::pair<std::string, std::string> cases[] = {
        {"0c", "input ended unexpectedly"},
        {"4c06 6162", "input ended unexpectedly"},
        {"0d06", "corrupt stream: bad block header"},
        {"0c86", "unsupported feature: checksummed blocks"},
        {"0c0b", "unsupported feature: LZNA and BitKnit codecs"},
        {"4c07", "unknown codec id"},
        {"0c06 03ffff 00", "bad quantum header"},
        {"0c06 000003 000001 61", "entropy sub-chunk has the wrong size"},
        {"0c06 000006 3000fc0001 61 00", "quantum payload not exactly consumed"},
        {"0c06 000042 880040" + std::string(128, '0'), "bad sub-chunk header"},
        {lz_block(Kraken, 2, ""), "kraken: invalid mode"},
        {lz_block(Leviathan, 6, ""), "leviathan: invalid mode"},
        {lz_block(Kraken, 1, "8000"), "kraken: literal array with bit 7 set"},
        {lz_block(Kraken, 1, "000000 800103 000000 8000 80"), "kraken: lengths exhausted"},
        {lz_block(Kraken, 1, "000000 8001c0 000000 8000 80"), "kraken: offsets exhausted"},
        {lz_block(Kraken, 1, "000000 8001c0 00000101 8000 0080"), "match reaches before the window"},
        {lz_block(Kraken, 1, "000000 80013c 000000 8001fe 80"), "match runs past the end of its sub-chunk"},
        {lz_block(Kraken, 1, "000000 800100 000000 8000 80"), "literal run beyond its array or sub-chunk"},
        {lz_block(Kraken, 1, "000000 80013c 000000 800227 00 80"), "kraken: unused lengths"},
        {lz_block(Kraken, 1, "000000 8000 000000 8001ff 80"), "long lengths exhausted"},
        {lz_block(Kraken, 1, "000000 8000 000000 8000 8040"), "unused long lengths"},
        {lz_block(Mermaid, 1, "8000 800128 0100 0400 000000"), "overlapping match with distance below 8"},
        {lz_block(Mermaid, 0, "8005 0000000000 8002 2085 0100 0400 000000"), "longer than a last distance below 8"},
        {lz_block(Mermaid, 1, "8000 800128 0000 000000"), "mermaid: near offsets exhausted"},
        {lz_block(Mermaid, 1, "8000 800103 0000 001000 010000"), "mermaid: far offset beyond the window"},
        {lz_block(Mermaid, 1, "8000 800100 0000 000000 fc00"), "mermaid: length bytes exhausted"},
        {lz_block(Leviathan, 1, "000000 8000 8000 84"), "leviathan: bad command lane marker"},
        {lz_block(Leviathan, 1, "000000 800100 8003616263 0000011f 80"), "leviathan: lengths exhausted"},
    };
    for (const auto& [hex, message] : cases) {
        const std::string error = decode_hex(hex, 64);
        EXPECT_TRUE(error.ends_with(message)) << hex << ": " << error;
    }
}

// Commands that take their lists exactly run without a test at each, the others with the tests. The command that
// wants one value too many stands among 2100 that want none, in the first sixteen, on either side of 2032 (where the
// count of what the commands take is emptied) or in the last few.
TEST(Decompress, SaysWhichListACommandFindsEmptyWhereverItStands) {
    constexpr size_t command_count = 2100;
    for (const size_t at : {size_t{0}, size_t{2031}, size_t{2032}, command_count - 1}) {
        for (const auto& [command, message] :
             {std::pair{"c0", "kraken: offsets exhausted"}, std::pair{"03", "kraken: lengths exhausted"},
              std::pair{"3c", "kraken: lengths exhausted"}}) {
            const std::string commands = times(at, "00") + command + times(command_count - 1 - at, "00");
            const std::string payload = "000000 8834" + commands + "000000 8000 80";
            const std::string error = decode_hex(lz_block(Format::Kraken, 1, payload), 8 + 2 * command_count);
            EXPECT_TRUE(error.ends_with(message)) << at << " " << command << ": " << error;
        }
    }
    // Each takes two lengths, three literals and 17 bytes from 8 back: more than a byte counter holds in one lane.
    const std::string literals = marl::format("{:06x}", 3 * command_count) + times(3 * command_count, "61");
    const std::string lengths = marl::format("{:06x}", 2 * command_count - 1) + times(2 * command_count - 1, "00");
    const std::string payload = literals + "8834" + times(command_count, "3f") + "000000" + lengths + "80";
    EXPECT_EQ(decode_hex(lz_block(Format::Kraken, 1, payload), 8 + 20 * command_count),
              "corrupt stream: kraken: lengths exhausted");
}

// The buffers have their exact sizes, so the sanitizers see any access beyond them.
TEST(Decompress, SurvivesDamageAndRefusesTruncation) {
    for (uint32_t turn = 0; turn < 3 * coding_count; ++turn) {
        const Bytes plain = sample_data(1500, turn, 9);
        const Bytes packed = compress(plain, varied_options(turn));
        Bytes decoded(plain.size());
        for (size_t at = 0; at < packed.size(); ++at) {
            Bytes damaged = packed;
            damaged[at] ^= static_cast<uint8_t>(1 << at % 8);
            EXPECT_LE(decompress(damaged, decoded).value_or(0), damaged.size());
            EXPECT_FALSE(decompress(to_bytes(ByteView(packed).first(at)), decoded));
        }
    }
}

}  // namespace
}  // namespace oarfish
