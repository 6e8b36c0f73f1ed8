/*
 * Checks both directions with zero, one and two padding characters, and the refusal of malformed
 * text.
 */
#include "marl-base/base64.hpp"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(Base64, IsTheStandardPaddedForm) {
    for (const auto& [plain, encoded] : {std::pair("", ""), {"f", "Zg=="}, {"foo", "Zm9v"}, {"\xFB\xFF", "+/8="}}) {
        EXPECT_EQ(to_base64(as_bytes(plain)), encoded);
        EXPECT_EQ(from_base64(encoded), to_bytes(as_bytes(plain)));
    }
    // Padding missing, text after it, the URL-safe alphabet, a line end.
    for (const char* bad : {"Zg", "Zg==x", "-_8=", "Zm9v\n"}) EXPECT_FALSE(from_base64(bad)) << bad;
}

}  // namespace
}  // namespace marl
