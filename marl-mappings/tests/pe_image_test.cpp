/*
 * Checks the executable reader on images made in memory. ImageWriter builds a whole file that the
 * first tests cut short or overwrite before parsing, while the last two lay out a PeImage by hand
 * to fix its addresses. Error messages are compared word for word.
 */
#include "marl-mappings/pe_image.hpp"

#include <gmock/gmock.h>

#include "standin/executable/image.hpp"
#include "tests/support/must.hpp"

namespace marl::mappings {
namespace {

using namespace test;
using standin::ImageWriter;

constexpr size_t pe_at = 0x40;

TEST(PeImage, TellsWhereAFileEndsTooSoon) {
    const Bytes file = ImageWriter().to_file();
    // Each size stops one byte short of what its error speaks of: the machine field at +4 takes
    // two bytes, so +5 cuts it, and 39 bytes cut the first 40-byte section header.
    const std::pair<size_t, std::string> cases[] = {
        {1, "ce n'est pas un exe Windows (signature MZ absente)"},
        {0x3F, "en-tête DOS tronqué"},
        {pe_at + 3, "signature PE absente"},
        {pe_at + 5, "exe qui n'est pas en 64 bits x86"},
        {pe_at + 0x15, "en-tête PE tronqué"},
        {pe_at + 0x19, "en-tête optionnel qui n'est pas PE32+"},
        {pe_at + 0x37, "adresse de base absente"},
        {pe_at + 0x108 + 39, "table des sections tronquée"},
        {file.size() - 1, "section .reloc hors du fichier"},
    };
    for (const auto& [size, error] : cases) {
        EXPECT_EQ(error_of(parse_pe_image(ByteView(file).first(size))), "exe invalide : " + error);
    }
}

TEST(PeImage, RefusesOtherKindsOfProgram) {
    // 0x3E is the upper half of the 32-bit offset of the PE header: 0xFFFF there makes it
    // 0xFFFF0040, far past the end.
    const std::tuple<size_t, uint16_t, std::string> cases[] = {
        {0x3E, 0xFFFF, "signature PE absente"},
        {pe_at + 4, 0x014C, "exe qui n'est pas en 64 bits x86"},
        {pe_at + 0x18, 0x10B, "en-tête optionnel qui n'est pas PE32+"},
        {pe_at + 6, 0, "0 sections"},
        {pe_at + 6, 97, "97 sections"},
    };
    for (const auto& [at, value, error] : cases) {
        Bytes file = ImageWriter().to_file();
        store<uint16_t>(&file[at], value);
        EXPECT_EQ(error_of(parse_pe_image(file)), "exe invalide : " + error);
    }
}

TEST(PeImage, ReadsOnlyShortPrintableTexts) {
    const std::pair<std::string, bool> cases[] = {
        {std::string(255, 'a'), true}, {std::string(256, 'a'), false}, {"", false}, {"a\tb", false}, {"aé", false}};
    for (const auto& [text, is_read] : cases) {
        ImageWriter writer;
        const Address narrow = writer.add_text(text), wide = writer.add_wide_text(text);
        const Bytes file = writer.to_file();
        const PeImage image = must(parse_pe_image(file));
        const auto expected = is_read ? std::optional(text) : std::nullopt;
        EXPECT_TRUE(read_c_string(image, narrow) == expected) << text;
        EXPECT_TRUE(read_utf16_name(image, wide) == expected) << text;
    }
}

TEST(PeImage, ReadsNothingBeyondTheBytesOfASection) {
    const Bytes bytes = {'a', 'b', 'c', 'd', 0, 0};
    // The first section spans 100 to 107 but has bytes up to 103; the second, of size 0, spans its
    // six bytes, 104 to 109. The first wins where they overlap, so 106 cannot be read although the
    // second holds a byte there.
    const PeImage image{{{"first", 100, 8, ByteView(bytes).first(4)}, {"second", 104, 0, bytes}}};
    EXPECT_TRUE(read_at(image, 100, 4));
    EXPECT_FALSE(read_at(image, 101, 4) || read_at(image, 106, 1) || read_c_string(image, 100));
    EXPECT_EQ(section_of(image, 107)->name, "first");
    EXPECT_EQ(section_of(image, 108)->name, "second");
    EXPECT_FALSE(section_of(image, 99) || section_of(image, 110));
}

TEST(PeImage, FindsTheAddressesThatAFunctionForms) {
    // The instruction at 0 ends at 0x1007 and adds 0x10: 0x1017. The one at 10 ends at 0x1011 and
    // subtracts 0x10: 0x1001. The 0x49 prefix and the stack-relative form are passed over.
    Bytes code = {0x48, 0x8D, 0x15, 0x10, 0,    0, 0, 0x90, 0x90, 0x90, 0x4C, 0x8D, 0x05, 0xF0, 0xFF,
                  0xFF, 0xFF, 0x49, 0x8D, 0x05, 0, 0, 0,    0,    0x48, 0x8D, 0x44, 0x24, 0x20};
    // 58 + 7 = 65, one byte past the 64 searched from 0x1000.
    code.resize(58);
    code.insert(code.end(), {0x48, 0x8D, 0x15, 0, 0, 0, 0});  // It ends one byte too far.
    const PeImage image{{{".text", 0x1000, 0, code}}};
    EXPECT_THAT(lea_targets(image, 0x1000), testing::ElementsAre(0x1017, 0x1001));
    EXPECT_THAT(lea_targets(image, 0x1000 + 58), testing::ElementsAre(0x1041));
}

}  // namespace
}  // namespace marl::mappings
