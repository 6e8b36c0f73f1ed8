/*
 * Writes container headers, then parses them back, compares their bytes or overwrites 32-bit
 * fields to see the parser refuse them with an exact message. The positions used follow from the
 * layout: 20 bytes, 8 per package id, a 4-byte size, then the area of 16-byte entries and their
 * lists, which begins at 32 for a single package.
 */
#include "marl-iostore/container_header.hpp"

#include <gtest/gtest.h>

#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

namespace marl::iostore {
namespace {

using test::error_of;
using test::must;

TEST(ContainerHeader, ReadsBackWhatItWroteInEachVersion) {
    for (const uint32_t version : {3, 4, 5}) {
        ContainerHeader header{version,
                               77,
                               {{1, {{2, 3}, {{4}, {5}}}}, {6, {}}, {7, {{}, {{8}}}}},
                               {9},
                               {1, 2, 3},
                               {"Nom", "é"},
                               {{10, 11}},
                               {{12, 13, 14}}};
        if (version > 3) header.soft_references = SoftReferences{{15}, {4, 5}};
        const Bytes bytes = write_container_header(header);
        EXPECT_EQ(must(parse_container_header(bytes)), header);
        // Every shorter prefix must fail, down to the empty one.
        for (size_t size = 0; size < bytes.size(); ++size)
            EXPECT_FALSE(parse_container_header(ByteView(bytes).first(size)));
    }
}

TEST(ContainerHeader, CountsOffsetsFromTheirOwnField) {
    const Bytes bytes = write_container_header({.packages = {{1, {{2, 3}, {{4}}}}}});
    // The area's 0x34 = 52 bytes are 16 of entry, 2 × 8 of imports and 20 of hash. The pair at 32
    // holds offset 16, giving 48, where the imports start; the pair at 40 holds 24, giving 64,
    // just past them.
    EXPECT_EQ(to_hex(ByteView(bytes).subspan(28, 20)),
              "34000000"
              "02000000"
              "10000000"
              "01000000"
              "18000000");
    EXPECT_EQ(to_hex(ByteView(bytes).last(20)),
              "7800000000000000"
              "0400000000000000"
              "00000000");
}

TEST(ContainerHeader, SaysWhatIsWrong) {
    // The area here is 24 bytes, an entry and one import. A count of 0xFFFFFFFF asks for 8 times
    // as many bytes, computed without wrapping at 32 bits.
    const std::tuple<size_t, uint32_t, std::string> cases[] = {
        {0, 1, "non pris en charge : en-tête de conteneur antérieur à UE 5"},
        {4, 6, "non pris en charge : en-tête de conteneur version 6"},
        {28, 15, "store entries invalide : 1 paquets pour 15 octets"},
        {32, 0xFFFFFFFF, "fichier tronqué (imported packages à l'octet 16 : 34359738360 attendus, 8 restants)"},
        {36, 0xFFFFFFFF, "fichier tronqué (imported packages à l'octet 24 : 8 attendus, 0 restants)"},
    };
    for (const auto& [at, value, message] : cases) {
        Bytes bytes = write_container_header({.packages = {{1, {{2}}}}});
        store<uint32_t>(&bytes[at], value);
        EXPECT_EQ(error_of(parse_container_header(bytes)), message);
    }
}

TEST(ContainerHeader, RefusesEntriesThatAllClaimTheWholeArea) {
    constexpr uint32_t count = 1000;
    Bytes bytes = write_container_header({.packages = std::vector<StoredPackage>(count)});
    // Entry i claims as many ids as would fill the area from itself to the end: 2,000 for the
    // first, 2 for the last. Together that is 1,001,000 ids, about 8 MB, out of 16,000 bytes.
    for (uint32_t i = 0; i < count; ++i) store<uint32_t>(&bytes[24 + 8 * count + 16 * i], 2 * (count - i));
    EXPECT_EQ(error_of(parse_container_header(bytes)), "store entries invalide : 1000 paquets pour 16000 octets");
}

}  // namespace
}  // namespace marl::iostore
