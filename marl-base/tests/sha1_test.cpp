/*
 * Compares SHA-1 digests of runs of the letter a, with lengths chosen around the block boundary.
 */
#include "marl-base/sha1.hpp"

#include <gtest/gtest.h>

#include "marl-base/text.hpp"

namespace marl {
namespace {

TEST(Sha1, PadsMessagesOfAnyLength) {
    // A 55-byte message just fits one 64-byte block with its marker byte and 8-byte length; 56
    // needs a second.
    const std::pair<size_t, std::string_view> cases[] = {
        {0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},       {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},      {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& [size, digest] : cases) EXPECT_EQ(to_hex(sha1(Bytes(size, 'a'))), digest);
}

}  // namespace
}  // namespace marl
