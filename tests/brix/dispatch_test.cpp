/*
 * Runs brix on command lines it must refuse and checks the exit code and both outputs.
 */
#include <gtest/gtest.h>

#include "tests/support/files.hpp"

namespace marl::test {
namespace {

TEST(Dispatch, RefusesABadCommandLineWithTheUsageLine) {
    // In turn: no command, an unknown one, one in the wrong case, too few arguments, too many.
    const std::vector<std::string> lines[] = {{}, {"help"}, {"LS", "a"}, {"toc"}, {"ls", "a", "b", "c"}};
    for (const auto& line : lines) {
        const Finished brix = run("brix", line);
        EXPECT_EQ(brix.code, 2);
        EXPECT_EQ(brix.output, "");
        EXPECT_TRUE(brix.errors.starts_with("usage : brix toc <f.utoc> | ")) << brix.errors;
        EXPECT_TRUE(brix.errors.ends_with("<dossier>\n")) << brix.errors;
    }
}

}  // namespace
}  // namespace marl::test
