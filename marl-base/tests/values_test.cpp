/*
 * Tests the basic value helpers: reading binary data through a cursor, number text in its several
 * forms, saturating casts, UTF-8 repair and JSON. Most tests are tables of inputs with their exact
 * expected text, so a change of wording or number format shows up here. Failures are read through
 * error_of and successes unwrapped with must.
 */
#include <gtest/gtest.h>

#include "marl-base/cursor.hpp"
#include "marl-base/json.hpp"
#include "marl-base/math.hpp"
#include "marl-base/number.hpp"
#include "marl-base/out.hpp"
#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

TEST(Cursor, NamesTheFieldThatIsCutShortAndStaysInPlace) {
    const Bytes data(13);
    // Starting at 10 of 13 bytes leaves 3, one short of a u32. The failed read must not move the
    // position.
    Cursor cursor{data, 10};
    EXPECT_EQ(error_of(cursor.read_u32("entry count")),
              "fichier tronqué (entry count à l'octet 10 : 4 attendus, 3 restants)");
    EXPECT_EQ(cursor.pos, 10U);
}

TEST(Cursor, RefusesCountsThatTheDataCannotHold) {
    // Builds a count followed by `bytes_after` bytes and reads it with 8 bytes as the size of an
    // item. Ten items need 80 bytes, so 79 are refused and 80 accepted.
    const auto count = [](int32_t value, size_t bytes_after) {
        Bytes data;
        put_u32(data, value);
        data.resize(4 + bytes_after);
        return Cursor{data}.read_count(8, "liste");
    };
    EXPECT_EQ(error_of(count(-1, 80)), "liste invalide : compteur négatif -1");
    EXPECT_EQ(error_of(count(10, 79)), "liste invalide : compteur 10 plus grand que les données");
    EXPECT_EQ(must(count(10, 80)), 10U);
}

TEST(Cursor, ReadsAndWritesEngineStrings) {
    // The length comes first as a little-endian i32 and includes the terminator. It is positive
    // for single-byte text, so "abc" gives 4, and negative for UTF-16 units: "é" gives -2, and the
    // surrogate pair of "𝄞" gives -3.
    const std::pair<std::string, std::string> both_ways[] = {
        {"", "00000000"}, {"abc", "0400000061626300"}, {"é", "feffffffe9000000"}, {"𝄞", "fdffffff34d81edd0000"}};
    for (const auto& [text, hex] : both_ways) {
        Bytes written;
        put_fstring(written, text);
        EXPECT_EQ(to_hex(written), hex);
        EXPECT_EQ(must(Cursor{written}.read_fstring("nom")), text);
    }
    const auto read = [](std::string_view hex) { return Cursor{*from_hex(hex)}.read_fstring("nom"); };
    // A length of 3 with no terminator in the data still yields all three letters.
    EXPECT_EQ(must(read("03000000616263")), "abc");
    // Length -1 announces one UTF-16 unit, here the lone surrogate 0xD800, which becomes U+FFFD.
    EXPECT_EQ(must(read("ffffffff00d8")), "\uFFFD");
    // This minimum has no positive counterpart in 32 bits, so it cannot be negated into a unit
    // count.
    EXPECT_EQ(error_of(read("00000080")), "nom invalide : longueur i32::MIN");
    EXPECT_EQ(error_of(read("0500000061")), "fichier tronqué (nom à l'octet 4 : 5 attendus, 1 restants)");
}

TEST(Number, HasThreeTextForms) {
    // The three forms part ways at the extremes: plain stays positional in each row, debug takes
    // an exponent for 1.5e-5 where JSON does not, and JSON writes null for infinities and NaN.
    const struct {
        double value;
        std::string plain, debug, json;
    } cases[] = {
        {3, "3", "3.0", "3.0"},
        {-0.0, "-0", "-0.0", "-0.0"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
        {1e-4, "0.0001", "0.0001", "0.0001"},
        {1.5e-5, "0.000015", "1.5e-5", "0.000015"},
        {-2e-7, "-0.0000002", "-2e-7", "-2e-7"},
        {1e15, "1000000000000000", "1000000000000000.0", "1000000000000000.0"},
        {1.25e16, "12500000000000000", "1.25e16", "1.25e16"},
        {-infinity, "-inf", "-inf", "null"},
        {std::nan(""), "NaN", "NaN", "null"},
    };
    for (const auto& [value, plain, debug, json] : cases) {
        EXPECT_EQ(plain_text(value), plain);
        EXPECT_EQ(debug_text(value), debug);
        EXPECT_EQ(json_text(value), json);
    }
}

TEST(Number, FloatsKeepTheirBitsThroughText) {
    EXPECT_EQ(widen_through_text(0.1F), 0.1);
    // The last is the one float that a cast from its widened text would round to a neighbour.
    for (const uint32_t bits : {0x00000001U, 0x80000000U, 0x007FFFFFU, 0x7F7FFFFFU, 0x15AE43FDU}) {
        // Bits are compared rather than values because 0.0 == -0.0 would hide a lost sign. The
        // list covers the smallest and largest subnormals, negative zero and the largest finite
        // float.
        EXPECT_EQ(std::bit_cast<uint32_t>(narrow_through_text(widen_through_text(std::bit_cast<float>(bits)))), bits);
    }
}

TEST(Number, ParsesWholeTextsOnly) {
    EXPECT_EQ(parse_u32("+12"), 12U);
    // 4294967296 is 2^32, one more than a u32 holds.
    for (const char* text : {"", "+", "-0", " 1", "1 ", "++1", "4294967296", "1.0"})
        EXPECT_FALSE(parse_u32(text)) << text;
    EXPECT_EQ(parse_f64("+.5e1"), 5);
    // Too large a number becomes infinity rather than a failure.
    EXPECT_EQ(parse_f64("1e999"), infinity);
    for (const char* text : {"", "+-1", "1,5", "0x10", "nan(1)"}) EXPECT_FALSE(parse_f64(text)) << text;
}

TEST(Math, CastsSaturate) {
    // NaN becomes 0, fractions are cut toward zero, and values out of range stop at the nearest
    // limit. 0x1p63 is one past INT64_MAX.
    const struct {
        double value;
        uint8_t u8;
        int32_t i32;
        int64_t i64;
    } cases[] = {{std::nan(""), 0, 0, 0},
                 {-1.9, 0, -1, -1},
                 {255.9, 255, 255, 255},
                 {3e9, 255, INT32_MAX, 3'000'000'000},
                 {0x1p63, 255, INT32_MAX, INT64_MAX},
                 {-infinity, 0, INT32_MIN, INT64_MIN}};
    for (const auto& [value, u8, i32, i64] : cases) {
        EXPECT_EQ(to_int<uint8_t>(value), u8) << value;
        EXPECT_EQ(to_int<int32_t>(value), i32) << value;
        EXPECT_EQ(to_int<int64_t>(value), i64) << value;
    }
}

TEST(Text, CountsCharactersAndMendsBadSequences) {
    // E2 82 is a cut-off start, replaced once, and z survives. ED A0 80 would encode a surrogate:
    // ED fails on its second byte, then A0 and 80 each fail as leads, giving three marks.
    EXPECT_EQ(utf8_lossy("a\xE2\x82z\xED\xA0\x80"), "a\uFFFDz\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(trim("\u00A0 é \u3000\n"), "é");
    EXPECT_EQ(first_chars("été", 2), "ét");
    // The text has 5 bytes and a cut at 4 would split the last é, so the result stops at 3.
    EXPECT_EQ(first_bytes("été", 4), "ét");
    EXPECT_EQ(split_words(" nice\u2003-n\t5 "), (std::vector<std::string_view>{"nice", "-n", "5"}));
}

TEST(Json, KeepsKeyOrderAndNumberKinds) {
    const std::string text = R"({"z":[1,1.0,-0.0,-3,18446744073709551615,1e-7],"a":{"é\n\u0001":null},"e":[]})";
    EXPECT_EQ(json(text).text(), text);
    EXPECT_NE(json("1"), json("1.0"));
    // The later value wins but keeps the place of the first occurrence.
    EXPECT_EQ(json(R"({"a":1,"b":2,"a":3})").text(), R"({"a":3,"b":2})");
    EXPECT_EQ(json(R"({"a":[1],"b":{}})").pretty_text(), "{\n  \"a\": [\n    1\n  ],\n  \"b\": {}\n}");
}

TEST(Json, FindsARepeatedKeyInALargeObject) {
    std::string text = "{";
    // The text is left open after its comma so that each case below can append its own repeated
    // keys.
    for (int i = 0; i < 100; ++i) text += format(R"("k{}":0,)", i);
    const Json object = json(text + R"("k3":1,"k70":2})");
    EXPECT_EQ(object.size(), 100U);
    EXPECT_EQ(object["k3"], 1);
    EXPECT_EQ(object["k70"], 2);
    EXPECT_FALSE(parse_json(text + R"("k70":2})", DuplicateKeys::Refuse));
}

TEST(Json, TellsWhereATextIsWrong) {
    // The explicit length in the NUL case keeps the bytes after the zero, which a C string would
    // drop.
    const std::pair<std::string, std::string> cases[] = {
        {"{\n  \"a\": ?}", "invalid literal at line 2 column 8"},
        {"[1] 2", "unexpected number literal; expected end of input at line 1 column 5"},
        {"[1,", "unexpected end of input; expected '[', '{', or a literal at line 1 column 3"},
        {"1e999", "number out of range at line 1 column 5"},
        {std::string("1\0x", 3), "trailing characters at line 1 column 2"},
        {std::string(129, '['), "recursion limit exceeded at line 1 column 129"},
    };
    for (const auto& [text, error] : cases) EXPECT_EQ(error_of(parse_json(text)), error);
    // Nesting of 128 is accepted; the 129th bracket above is the first refused.
    EXPECT_TRUE(parse_json(std::string(128, '[') + std::string(128, ']')));
}

}  // namespace
}  // namespace marl::test
