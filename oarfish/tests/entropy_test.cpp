/*
 * Tests the bit readers and the entropy array decoder from two sides: arrays packed by the standin
 * codec must come back unchanged, and arrays written out in hex must give a known text or a known
 * error. decode runs the decoder and folds both outcomes into one string, so that a table of cases
 * can expect either. coded puts a header before a hex payload, which lets a case declare a size
 * that its payload does not bear out.
 */
#include <gtest/gtest.h>

#include "marl-base/text.hpp"
#include "oarfish/bits.hpp"
#include "oarfish/entropy/array.hpp"
#include "standin/codec/arrays.hpp"
#include "standin/codec/samples.hpp"
#include "tests/support/must.hpp"

namespace oarfish {
namespace {

using namespace marl;
using namespace standin::codec;

/// The decoded text, or the error's detail.
std::string decode(const Bytes& bytes) {
    Input input = bytes;
    const auto array = decode_entropy_array(input, 0x20000);
    if (!array) return array.error().detail;
    // Reached on success alone: a decoded array must have used up its input, while a refused one
    // may stop anywhere.
    EXPECT_TRUE(input.empty());
    return std::string(as_text(array->bytes()));
}

/// An array of that type and decoded size, under the long header.
Bytes coded(uint64_t type, uint64_t size, std::string_view hex) {
    const Bytes payload = from_hex(replace_all(hex, " ", "")).value();
    Bytes out;
    // Five bytes: the type from bit 36, the decoded size less one from bit 18, the payload size
    // below. Type 3, size 3 and one payload byte give 30 00 08 00 01. A size of 0 would wrap and
    // flood the type with ones.
    put_big_endian(out, type << 36 | (size - 1) << 18 | payload.size(), 5);
    put_bytes(out, payload);
    return out;
}

TEST(BitReader, ReadsInItsOwnOrderAndGivesZerosPastTheEnd) {
    const Bytes bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x0F};
    // Nine bytes hold 18 nibbles, so the last two of the 20 come from past the end.
    const auto nibbles = [](auto reader) {
        std::string text;
        while (text.size() < 20) text += marl::format("{:x}", reader.read(4));
        return text;
    };
    EXPECT_EQ(nibbles(MsbReader(bytes)), "123456789abcdef00f00");
    EXPECT_EQ(nibbles(LsbReader(bytes)), "21436587a9cbed0ff000");
    EXPECT_EQ(nibbles(BackwardMsbReader(bytes)), "0ff0debc9a7856341200");
    EXPECT_EQ(nibbles(BackwardLsbReader(bytes)), "f00fedcba98765432100");
}

// Of five values, the lowest three take two bits and the others three: 10 is 2, and 111 is 7 - 3 =
// 4. The unary 3 is three zeros and a one, which ends at the ninth bit, hence two bytes consumed.
// Zeros without end follow, so the last read must give up.
TEST(BitReader, ReadsTheSmallCodes) {
    const Bytes bytes{0b10'111'000, 0b1'0000000};
    MsbReader reader(bytes);
    EXPECT_EQ(read_truncated_binary(reader, 5), 2U);
    EXPECT_EQ(read_truncated_binary(reader, 5), 4U);
    EXPECT_EQ(test::must(read_unary(reader)), 3U);
    EXPECT_EQ(reader.bytes_consumed(), 2U);
    EXPECT_EQ(test::error_of(read_unary(reader)), "corrupt stream: unary count too large");
}

TEST(EntropyArray, ReadsEveryCoding) {
    constexpr int array_types[coding_count] = {0, 2, 2, 2, 4, 1, 1, 3, 3, 5, 5, 5};
    for (int coding = 0; coding < coding_count; ++coding) {
        const unsigned widest = Coding{coding} == Coding::ListedTans      ? 9
                                : Coding{coding} == Coding::SparseHuffman ? 255
                                                                          : 256;
        // The sizes leave every remainder when divided by 2, 3 or 4, so that interleaved streams
        // also end unevenly.
        for (const uint32_t size : {900, 1201, 1502, 3003, 4004, 5005, 6006, 7007, 8008, 60'009}) {
            for (const unsigned alphabet : {4U, widest}) {
                SCOPED_TRACE(marl::format("coding {}, size {}, alphabet {}", coding, size, alphabet));
                const Bytes plain = sample_data(size, size, alphabet);
                Bytes packed;
                put_array(packed, plain, Coding{coding});
                // Shows that the encoder used the coding asked for; had it stored the bytes
                // plainly, the round trip would pass and prove nothing.
                EXPECT_EQ(packed[0] >> 4 & 7, array_types[coding]);
                EXPECT_TRUE(decode(packed) == as_text(plain));
            }
        }
    }
}

// Run-length commands are read from the back and literals from the front. In the second case 01
// makes 2d, a dash, the fill byte; then 8d copies 15 - 13 = 2 literals and adds 8 fills.
TEST(EntropyArray, ReadsHandMadeArrays) {
    EXPECT_EQ(decode(coded(3, 3, "41")), "AAA");
    EXPECT_EQ(decode(coded(3, 10, "00 2d6162 8d 01")), "ab--------");
    // Real containers use the command 0 for 15 literals.
    EXPECT_EQ(decode(coded(3, 30, "00 2e 6162636465666768696a6b6c6d6e6f ff 00 01")), "abcdefghijklmno...............");
    // "b" then "a", one bit each; the three streams hold 10000000, 00000000 and 11111111.
    EXPECT_EQ(decode(coded(2, 24, "00831308 0100 01 ff00")),
              "aba"
              "bba"
              "bba"
              "bba"
              "bba"
              "bba"
              "bba"
              "bba");
    // Two sources of 16 bytes, the second one first.
    EXPECT_EQ(decode(coded(5, 32, "82 b0380161 b0380162 0280 8003 424100 0000")),
              std::string(16, 'b') + std::string(16, 'a'));
}

TEST(EntropyArray, SaysWhatIsWrong) {
    const std::pair<Bytes, std::string> cases[] = {
        {{0x04, 0x00, 0x01}, "stored array: size field has high bits"},
        {{0x60}, "invalid array type"},
        {coded(3, 1, "41"), "array: source size not below decoded size"},
        {coded(3, 0x20001, "41"), "array larger than its limit"},
        {coded(3, 99, "00 30"), "rle: literal count beyond the data"},
        {coded(3, 99, "00 2d6162 4d 01"), "rle: output size mismatch"},
        {coded(3, 99, "00 0009"), "rle: output overrun"},
        {coded(3, 99, "00 10"), "rle: truncated command"},
        {coded(2, 99, "c0"), "huffman: invalid description selector"},
        {coded(2, 99, "0040"), "huffman: single-symbol description is not supported"},
        {coded(2, 99, "00c3131310"), "huffman: code space overfull"},
        {coded(2, 99, "008b1586"), "huffman: code space not full"},
        {coded(2, 99, "0083"), "huffman: description runs past the array"},
        {coded(2, 99, "00831308 0500 01"), "huffman: stream A length"},
        {coded(2, 99, "00831308 0100 01 ff00"), "huffman: bit streams not exactly consumed"},
        {coded(1, 99, "00"), "tans: array too small"},
        {coded(1, 99, "8000000000000000"), "tans: reserved bit set"},
        {coded(1, 99, "0100000000000000"), "tans: zero weight"},
        {coded(1, 99, "01001fe020000000"), "tans: last weight"},
        {coded(5, 99, "01 8003616263"), "concatenated array: count or size too small"},
        {coded(5, 99, "02 800161 800162"), "concatenated array: size mismatch"},
        {coded(5, 32, "82 b0380161 b0380162 0280 8003 434100 0000"), "sliced container: source index out of range"},
        {coded(5, 32, "82 b0380161 b0380162 0280 8003 424100 1000"), "sliced container: interval beyond its source"},
    };
    for (const auto& [bytes, message] : cases) EXPECT_EQ(decode(bytes), message);
}

// Each level wraps the array with an empty second one, 8000, since a count of 1 is refused. The
// decoded size stays 1000 and each level adds 8 bytes, so the source stays well below it.
TEST(EntropyArray, NestsTwentyFourLevelsDeepAtMost) {
    const auto nested = [](int depth) {
        Bytes array = coded(3, 1000, "41");
        while (depth-- > 0) array = coded(5, 1000, "02" + to_hex(array) + "8000");
        return array;
    };
    EXPECT_EQ(decode(nested(24)), std::string(1000, 'A'));
    EXPECT_EQ(decode(nested(25)), "arrays nested too deeply");
}

}  // namespace
}  // namespace oarfish
