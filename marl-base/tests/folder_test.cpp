#include "marl-base/platform/folder.hpp"

#include <gmock/gmock.h>

#include <filesystem>

#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;
namespace fs = std::filesystem;

/// The folder moved away and another put at its name: every call still lands in the one held. Windows refuses the
/// move instead, which keeps the name leading to it.
TEST(Folder, WritesInTheFolderItHoldsWhateverItsNameLeadsToLater) {
    const TempFolder folder;
    must(create_folders(folder / "real"));
    const Folder held = must(Folder::open(folder / "real"));
    std::error_code refused;
    fs::rename(folder / "real", folder / "moved", refused);
    const Path holding = refused ? folder / "real" : folder / "moved";
    if (!refused) must(create_folders(folder / "real"));

    must(must(held.create_new("a.tmp")).write(as_bytes(std::string_view("a"))));
    must(held.rename("a.tmp", "a"));
    EXPECT_TRUE(must(held.create_folder("sub")));
    EXPECT_FALSE(must(held.create_folder("sub")));
    EXPECT_THAT(must(held.list()), ElementsAre("a", "sub"));
    EXPECT_EQ(must(held.canonical()), must(canonical_path(holding)));
    EXPECT_EQ(must(read_text_file(holding / "a")), "a");
    if (!refused) {
        EXPECT_THAT(must(list_folder(folder / "real")), IsEmpty());
    }

    must(held.remove("a"));
    must(held.remove_empty_folder("sub"));
    EXPECT_THAT(must(list_folder(holding)), IsEmpty());
    // Its messages name it by the path that it was opened by.
    EXPECT_THAT(held.remove("a").error().text(), StartsWith(path_text(folder / "real" / "a") + " : "));
}

/// Readers that take paths, and the whole-file writes, reach the held folder too; a link at the folder's name is not
/// taken for the folder.
TEST(Folder, ReachesTheFolderItHoldsByPathWhateverItsNameLeadsToLater) {
    const TempFolder folder;
    must(create_folders(folder / "real"));
    const Folder held = must(open_folder_itself(folder / "real"));
    std::error_code refused;
    fs::rename(folder / "real", folder / "moved", refused);
    const Path holding = refused ? folder / "real" : folder / "moved";
    if (!refused) folder.write("real/a", "another's");

    must(replace_file(held, "a", "ours"));
    EXPECT_EQ(must(read_text_file(held.reach("a"))), "ours");
    EXPECT_EQ(must(read_plain_file_capped(held, "a", 4)), "ours");
    EXPECT_EQ(read_plain_file_capped(held, "a", 3).error().code, std::errc::file_too_large);
    EXPECT_THAT(must(list_folder(holding)), ElementsAre(holding / "a"));
    if (!refused) {
        EXPECT_EQ(must(read_text_file(folder / "real/a")), "another's");
    }

    std::error_code linked;
    fs::create_directory_symlink(holding, folder / "link", linked);
    EXPECT_TRUE(linked || !open_folder_itself(folder / "link"));
}

/// Opened through a link that is pointed elsewhere since, it is still the folder that the link led to.
TEST(Folder, WritesInTheFolderItHoldsThoughALinkOnItsWayIsPointedElsewhere) {
    const TempFolder folder;
    must(create_folders(folder / "real"));
    must(create_folders(folder / "elsewhere"));
    std::error_code linked;
    fs::create_directory_symlink(folder / "real", folder / "link", linked);
    if (linked) GTEST_SKIP() << "no links here";
    const Folder held = must(Folder::open(folder / "link"));
    must(remove_file(folder / "link"));
    fs::create_directory_symlink(folder / "elsewhere", folder / "link");

    must(held.create_new("a"));
    EXPECT_TRUE(must(held.create_folder("sub")));
    EXPECT_THAT(must(list_folder(folder / "real")), ElementsAre(folder / "real/a", folder / "real/sub"));
    EXPECT_THAT(must(list_folder(folder / "elsewhere")), IsEmpty());
    // Its messages name it by the path that it was opened by.
    EXPECT_THAT(held.create_new("a").error().text(), HasSubstr(path_text(folder / "link" / "a") + " : "));
}

TEST(Folder, TakesPlainNamesOnly) {
    const TempFolder folder;
    must(create_folders(folder / "real/inner"));
    const Folder held = must(Folder::open(folder / "real"));
    for (const char* name : {"", ".", "..", "inner/x", "../x"}) {
        EXPECT_FALSE(held.create_new(name)) << name;
        EXPECT_FALSE(held.info(name)) << name;
    }
    EXPECT_THAT(must(list_folder(folder / "real/inner")), IsEmpty());
}

/// Only the folders that its own calls made count as made, whatever ".." the path holds.
/// The start of a path is taken whole: none of its parts is a folder to make.
TEST(PathStart, IsTheRootOrTheWholeDriveOrShare) {
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {"a/b", {"", "a/b"}},
    };
    if (on_windows) {
        cases.insert(cases.end(), {
                                      {R"(C:\a\b)", {R"(C:\)", R"(a\b)"}},
                                      {R"(C:a)", {"C:", "a"}},
                                      {R"(\a)", {R"(\)", "a"}},
                                      {R"(\\srv\share\x\y)", {R"(\\srv\share\)", R"(x\y)"}},
                                      {"//srv/share/y", {"//srv/share/", "y"}},
                                      {R"(\\srv\share)", {R"(\\srv\share)", ""}},
                                      {R"(\\?\Z:\tmp\o)", {R"(\\?\Z:\)", R"(tmp\o)"}},
                                      {R"(\\.\Z:\tmp)", {R"(\\.\Z:\)", "tmp"}},
                                      {R"(\\?\UNC\srv\share\x)", {R"(\\?\UNC\srv\share\)", "x"}},
                                      {R"(\\?\unc\srv\share\x)", {R"(\\?\unc\srv\share\)", "x"}},
                                      {R"(C:\\a)", {R"(C:\)", "a"}},
                                  });
    } else {
        cases.push_back({"/a/b", {"/", "a/b"}});
    }
    for (const auto& [path, start] : cases) {
        const PathStart split = split_path_start(to_path(path));
        EXPECT_EQ(path_text(split.root), start.first) << path;
        EXPECT_EQ(path_text(split.rest), start.second) << path;
        const bool absolute = start.first.size() > 2 || start.first == "/";
        EXPECT_EQ(split.absolute, absolute) << path;
    }
}

/// A folder named through the prefix that Windows passes on untouched is made, as by its plain path.
TEST(Folder, MakesTheFoldersOfAVerbatimPath) {
    if (!on_windows) GTEST_SKIP() << "Windows' own spelling";
    const TempFolder folder;
    for (const auto& [prefix, name] : {std::pair(R"(\\?\)", "a"), std::pair(R"(\\.\)", "b")}) {
        const Path path = to_path(prefix + path_text(folder / name / "c"));
        const MadeFolders made = must(create_and_hold_folders(path));
        EXPECT_EQ(made.made.size(), 2u) << path_text(path);
        EXPECT_TRUE(is_folder(path)) << path_text(path);
        // And resolved to the folder's plain path.
        EXPECT_EQ(must(resolve_path(path)), must(canonical_path(folder / name / "c"))) << path_text(path);
    }
}

TEST(Folder, TellsTheFoldersThatItMadeFromThoseThatStood) {
    const TempFolder folder;
    must(create_folders(folder / "E"));
    MadeFolders folders = must(create_and_hold_folders(folder / "new/../E/r"));
    EXPECT_EQ(must(folders.folder.canonical()), must(canonical_path(folder / "E/r")));
    ASSERT_EQ(folders.made.size(), 2U);
    EXPECT_EQ(folders.made[0].name, "new");
    EXPECT_EQ(folders.made[1].name, "r");
    EXPECT_THAT(remove_made_folders(std::move(folders)), IsEmpty());
    EXPECT_THAT(must(list_folder(folder.path())), ElementsAre(folder / "E"));
    EXPECT_THAT(must(list_folder(folder / "E")), IsEmpty());

    // Another's folder put at the name of one that it made stays. Windows keeps a held folder from being moved.
    folders = must(create_and_hold_folders(folder / "made"));
    std::error_code refused;
    fs::rename(folder / "made", folder / "moved", refused);
    if (!refused) must(create_folders(folder / "made"));
    EXPECT_THAT(remove_made_folders(std::move(folders)), IsEmpty());
    EXPECT_EQ(is_folder(folder / "made"), !refused);
    std::ignore = remove_empty_folder(folder / "made");
    std::ignore = remove_empty_folder(folder / "moved");

    // A path that cannot be made whole leaves none of it.
    folder.write("F", "");
    EXPECT_FALSE(create_and_hold_folders(folder / "new/../F/x"));
    EXPECT_THAT(must(list_folder(folder.path())), ElementsAre(folder / "E", folder / "F"));
}

#ifdef __linux__
/// The path that the system tells for a held folder may lead to another folder: to one put at the name that it gives
/// a removed folder, or, for a folder held from another mount namespace, to whatever that name is in ours. The folder
/// then has no path to be judged by.
TEST(Folder, HasNoCanonicalPathThatLeadsToAnotherFolder) {
    const TempFolder folder;
    must(create_folders(folder / "x"));
    const Folder held = must(Folder::open(folder / "x"));
    must(remove_empty_folder(folder / "x"));
    must(create_folders(folder / "x (deleted)"));
    EXPECT_FALSE(held.canonical());
}
#endif

}  // namespace
}  // namespace marl::test
