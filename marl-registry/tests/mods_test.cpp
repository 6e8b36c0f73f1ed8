/*
 * Pins how mod containers are ranked by name and which files of a mods folder count as containers.
 * One test calls the ranking on bare names; the other fills a temporary folder with good and bad
 * candidates and compares the full listing, so selection and order are checked together.
 */
#include "marl-registry/mods.hpp"

#include <gmock/gmock.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "marl-base/platform/system.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::registry {
namespace {

TEST(Mods, RankByTheEndOfTheirName) {
    // A plain name ranks 3 and a final _P adds 100, as does each unit of a number between
    // underscores before it: A_1_P gives 3 + 100 * (1 + 1) = 203. A sign, a letter or a number
    // beyond 32 bits counts as no number, while 4294967295 fits and the result stops at
    // UINT32_MAX.
    const std::pair<const char*, uint32_t> cases[] = {{"A", 3},
                                                      {"a_p", 3},
                                                      {"_P", 103},
                                                      {"5_P", 103},
                                                      {"A_0_P", 103},
                                                      {"A_+1_P", 103},
                                                      {"A__P", 103},
                                                      {"A_1_P", 203},
                                                      {"A_x_P", 103},
                                                      {"A_4294967295_P", UINT32_MAX},
                                                      {"A_4294967296_P", 103}};
    for (const auto& [name, priority] : cases) EXPECT_EQ(mod_priority(name), priority) << name;
}

TEST(Mods, AreTheWholeContainersOfTheFolderInLoadOrder) {
    const test::TempFolder mods;
    for (const std::string name : {"A_1_P", "a_P", "sub/B_P", "zz_brix_registr", "ZZ_BRIX_REGISTRY_0001_P", "",
                                   "1/2/3/4/5/6/deep", "1/2/3/4/5/6/7/deeper"}) {
        mods.write(name + ".utoc", "");
        mods.write(name + ".ucas", "");
    }
    // A missing partner, an upper-case extension and a folder in place of the .ucas each
    // disqualify a pair.
    for (const char* file : {"alone.utoc", "upper.UTOC", "upper.ucas", "odd.utoc", "odd.ucas/file"})
        mods.write(file, "");
    // Following the link would list B_P a second time.
    if (!on_windows) std::filesystem::create_directory_symlink(mods / "sub", mods / "link");
#ifndef _WIN32
    // Which no game reads as a container, and which would hold the reader up.
    mods.write("pipe.ucas", "");
    mods.write("pipedata.utoc", "");
    for (const char* pipe : {"pipe.utoc", "pipedata.ucas"}) ASSERT_EQ(::mkfifo((mods / pipe).c_str(), 0600), 0);
#endif

    std::vector<std::string> names;
    for (const ModContainer& mod : test::must(list_mod_containers(mods.path()))) names.push_back(mod.name);
    // Priorities run 3, 3, 103, 103, 203, and equal ones go by byte order, which puts B_P before
    // a_P. The empty name, ZZ_BRIX_REGISTRY_0001_P and the pair seven folders down must be absent.
    EXPECT_THAT(names, testing::ElementsAre("deep", "zz_brix_registr", "B_P", "a_P", "A_1_P"));
    // A folder that does not exist is an error, not an empty list.
    EXPECT_FALSE(list_mod_containers(mods / "missing"));
}

}  // namespace
}  // namespace marl::registry
