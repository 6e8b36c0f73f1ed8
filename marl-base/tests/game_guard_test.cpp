#include "marl-base/platform/game_guard.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/platform/folder.hpp"
#include "tests/support/drives.hpp"
#include "tests/support/files.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"

namespace marl {
namespace {

using test::must;
using test::TempFolder;

/// One changing call of the file layer, made in the folder `in`, where the file "a" and the empty folder "vide" stand;
/// `elsewhere` is a folder outside the game that holds the file "x".
struct Change {
    std::string_view name;
    std::function<bool(const Path& in, const Path& elsewhere)> made;
};

template <class R>
bool done(const R& result) {
    return result.has_value();
}

// Every entry of the file layer that creates, replaces, moves, locks or removes, and the whole-file calls above them.
const std::vector<Change> changes = {
    {"File::create", [](const Path& in, const Path&) { return done(File::create(in / "neuf")); }},
    {"File::append", [](const Path& in, const Path&) { return done(File::append(in / "a")); }},
    {"File::create_new", [](const Path& in, const Path&) { return done(File::create_new(in / "neuf")); }},
    {"rename_file", [](const Path& in, const Path&) { return done(rename_file(in / "a", in / "b")); }},
    {"rename_file in", [](const Path& in, const Path& out) { return done(rename_file(out / "x", in / "b")); }},
    {"rename_file out", [](const Path& in, const Path& out) { return done(rename_file(in / "a", out / "b")); }},
    {"remove_file", [](const Path& in, const Path&) { return done(remove_file(in / "a")); }},
    {"remove_empty_folder", [](const Path& in, const Path&) { return done(remove_empty_folder(in / "vide")); }},
    {"create_folders", [](const Path& in, const Path&) { return done(create_folders(in / "n/m")); }},
    {"create_temporary_file", [](const Path& in, const Path&) { return done(create_temporary_file(in / "a")); }},
    {"replace_file", [](const Path& in, const Path&) { return done(replace_file(in / "a", "autre")); }},
    {"replace_shared_file", [](const Path& in, const Path&) { return done(replace_shared_file(in / "a", "autre")); }},
    {"remove_tree", [](const Path& in, const Path&) { return done(remove_tree(in / "vide")); }},
    {"create_and_hold_folders", [](const Path& in, const Path&) { return done(create_and_hold_folders(in / "n")); }},
    {"lock_folder", [](const Path& in, const Path&) { return done(lock_folder(in, folder_lock_name)); }},
    {"Folder::create_new", [](const Path& in, const Path&) { return done(must(Folder::open(in)).create_new("neuf")); }},
    {"Folder::rename", [](const Path& in, const Path&) { return done(must(Folder::open(in)).rename("a", "b")); }},
    {"Folder::remove", [](const Path& in, const Path&) { return done(must(Folder::open(in)).remove("a")); }},
    {"Folder::remove_empty_folder",
     [](const Path& in, const Path&) { return done(must(Folder::open(in)).remove_empty_folder("vide")); }},
    {"Folder::create_folder",
     [](const Path& in, const Path&) { return done(must(Folder::open(in)).create_folder("n")); }},
    {"Folder::try_lock_itself",
     [](const Path& in, const Path&) { return done(must(Folder::open(in)).try_lock_itself()); }},
    {"replace_file in a folder",
     [](const Path& in, const Path&) { return done(replace_file(must(Folder::open(in)), "a", "autre")); }},
    {"begin_replacement",
     [](const Path& in, const Path&) {
         return done(begin_replacement(in, FileSet{.name = "jeu", .members = {{"a", "a.tmp"}}, .keys = {"a"}}));
     }},
#ifndef _WIN32
    {"make_executable", [](const Path& in, const Path&) { return done(make_executable(in / "a")); }},
#endif
};

/// A game whose folders are guarded, with the ways that lead into its Paks folder from outside.
class GameGuardTest : public testing::Test {
protected:
    void SetUp() override {
        folder_.write("Jeu/Content/Paks/a", "du jeu");
        folder_.write("Jeu/Content/Paks/sous/a", "du jeu");
        folder_.write("Jeu/Content/a", "du jeu");
        must(create_folders(game() / "Content/vide"));
        folder_.write("Jeu/Binaries/jeu.exe", "programme");
        must(create_folders(game() / "Content/Paks/vide"));
        must(create_folders(game() / "Content/Paks/sous/vide"));
        must(guard_game_folder(game(), game()));
    }
    void TearDown() override { drop_game_guard(); }

    [[nodiscard]] Path game() const { return folder_ / "Jeu"; }
    [[nodiscard]] Path paks() const { return game() / "Content" / "Paks"; }

    /// A folder outside the game, with "a", "x" and "vide", to show that each change does change something.
    [[nodiscard]] Path outside(std::string_view name) const {
        folder_.write(std::string(name) + "/a", "à nous");
        folder_.write(std::string(name) + "/x", "à nous");
        must(create_folders(folder_ / name / "vide"));
        return folder_ / name;
    }

    TempFolder folder_;
};

struct Layout {
    std::string_view name;
    Path in;
};

TEST_F(GameGuardTest, NoChangingCallChangesTheGameByAnyPath) {
    std::vector<Layout> layouts = {{"plain", paks()}, {"sub-folder", paks() / "sous"}, {"game", game() / "Content"}};
    std::ignore = outside("ailleurs");
    std::error_code code;
    std::filesystem::create_directory_symlink(paks(), folder_ / "lien", code);
    if (!code) std::filesystem::create_directory_symlink(paks() / "sous", folder_ / "vers-sous", code);
    // Where no link can be made, as under Wine, the ways through links are left out.
    if (!code) {
        layouts.push_back({"link", folder_ / "lien"});
        // Lexically the temporary folder, in fact the Paks folder: ".." after a link.
        layouts.push_back({"dot-dot after a link", folder_ / "vers-sous" / ".."});
    }
    layouts.push_back({"dot-dot", folder_ / "ailleurs" / ".." / "Jeu" / "Content" / "Paks"});
    std::vector<test::BindMount> mounts;
    std::string why_not;
    must(create_folders(folder_ / "monte"));
    must(create_folders(folder_ / "monte-sous"));
    if (auto whole = test::BindMount::make(paks(), folder_ / "monte", why_not)) {
        mounts.push_back(std::move(*whole));
        layouts.push_back({"bind mount", folder_ / "monte"});
    }
    // A folder of the game mounted elsewhere has none of the game's folders on its way up.
    if (auto deeper = test::BindMount::make(paks() / "sous", folder_ / "monte-sous", why_not)) {
        mounts.push_back(std::move(*deeper));
        layouts.push_back({"bind mount of a sub-folder", folder_ / "monte-sous"});
    }
    if (mounts.empty()) std::cerr << "no bind mounts: " << why_not << "\n";
    // Another drive letter of a folder of the game: the way up from the drive's root never meets the game's folders.
    std::vector<test::DriveLetter> drives;
    for (const auto& [name, folder] :
         {std::pair("drive letter", paks()), std::pair("drive letter of a sub-folder", paks() / "sous")}) {
        auto drive = test::DriveLetter::make(folder, why_not);
        if (!drive) continue;
        layouts.push_back({name, drive->root()});
        drives.push_back(std::move(*drive));
    }
    if (drives.empty()) std::cerr << "no drive letters: " << why_not << "\n";

    int outside_count = 0;
    for (const Change& change : changes) {
        const Path out = outside(format("dehors-{}", ++outside_count));
        // With the game guarded, a change outside it is made as before.
        EXPECT_TRUE(change.made(out, outside(format("dehors-{}", ++outside_count)))) << change.name;
        for (const Layout& layout : layouts) {
            const auto before = test::folder_tree(game());
            const Path elsewhere = outside(format("dehors-{}", ++outside_count));
            EXPECT_FALSE(change.made(layout.in, elsewhere)) << change.name << " through " << layout.name;
            EXPECT_EQ(test::folder_tree(game()), before) << change.name << " through " << layout.name;
            EXPECT_EQ(read_text_file(elsewhere / "x").value_or(""), "à nous") << change.name << " " << layout.name;
        }
    }
}

/// Under Wine a drive can be made as a link in the prefix by a program of the Unix side while Wine runs: Wine's file
/// calls then name the game's folders by it, but its mount manager does not know it, or tells where its link led
/// before it was pointed at the game. Whether the game was guarded before the drive was made or through it, no change
/// reaches the game by the drive, by the game's own path, or by another drive letter of one of its folders.
TEST_F(GameGuardTest, ADriveUnknownToWinesMountManagerOpensNoWayIn) {
    std::string why_not;
    auto unknown = test::DriveLetter::make_unknown_to_wine(game(), why_not);
    // Elsewhere a drive is made by the system alone, which knows every drive it made.
    if (!unknown) GTEST_SKIP() << "no drive unknown to the system: " << why_not;
    auto deeper = test::DriveLetter::make(paks() / "sous", why_not);
    ASSERT_TRUE(deeper) << why_not;
    // And one that the mount manager knows, for a folder outside the game, whose link is then pointed at the game's
    // Content folder: the mount manager still tells the folder outside.
    auto repointed = test::DriveLetter::make(outside("avant"), why_not);
    ASSERT_TRUE(repointed) << why_not;
    ASSERT_TRUE(repointed->lead_from_unix_side(game() / "Content"));
    const std::vector<Layout> layouts = {
        {"the game's own path", paks()},
        {"the drive", unknown->root() / "Content" / "Paks"},
        {"another drive letter of a sub-folder", deeper->root()},
        {"a drive letter pointed at the game since the mount manager learnt it", repointed->root() / "Paks"},
    };
    int outside_count = 0;
    for (const bool through_the_drive : {false, true}) {
        if (through_the_drive) {
            drop_game_guard();
            must(guard_game_folder(unknown->root(), game()));
        }
        for (const Change& change : changes) {
            for (const Layout& layout : layouts) {
                const auto before = test::folder_tree(game());
                const Path elsewhere = outside(format("dehors-{}", ++outside_count));
                const std::string label = format("{} through {}, guarded {}", change.name, layout.name,
                                                 through_the_drive ? "through the drive" : "before it");
                EXPECT_FALSE(change.made(layout.in, elsewhere)) << label;
                EXPECT_EQ(test::folder_tree(game()), before) << label;
            }
        }
    }
    // Outside the game, a change is made as before.
    EXPECT_TRUE(File::create_new(outside("libre") / "neuf"));
}

#ifdef __linux__
/// A game's folder that the system, which tells where folders lie, cannot place (here one held from before it was
/// removed, which no path leads to any more) may hold any folder that the identities on its way up do not tell: the
/// guard refuses every change then, rather than let every change through. Under Wine a folder is placed through the
/// links of its drives, which a test cannot make unreadable there.
TEST_F(GameGuardTest, AGuardedFolderThatCannotBePlacedRefusesAll) {
    const Path lone = outside("seul");
    const Path elsewhere = outside("ailleurs");
    const Folder held = must(Folder::open(lone / "vide"));
    must(remove_empty_folder(lone / "vide"));
    drop_game_guard();
    must(guard_game_folder(to_path(format("/proc/self/fd/{}", held.handle().get())), game()));
    const auto refused = File::create_new(elsewhere / "neuf");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, make_error_code(OwnError::in_the_game));
    drop_game_guard();
    must(File::create_new(elsewhere / "neuf"));
}
#endif

TEST_F(GameGuardTest, ARefusalNamesThePathAndTheGame) {
    const auto created = File::create_new(paks() / "neuf");
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().code, make_error_code(OwnError::in_the_game));
    EXPECT_EQ(created.error().code, std::errc::permission_denied);
    EXPECT_TRUE(created.error().writing);
    EXPECT_EQ(created.error().message,
              path_text(paks() / "neuf") + " : rien ne s'écrit dans le dossier du jeu " + path_text(game()));
    const auto moved = must(Folder::open(paks())).rename("a", "b");
    ASSERT_FALSE(moved);
    EXPECT_THAT(moved.error().message, testing::StartsWith(path_text(paks() / "a") + " → "));
    EXPECT_THAT(moved.error().message,
                testing::EndsWith(" : rien ne s'écrit dans le dossier du jeu " + path_text(game())));
}

TEST_F(GameGuardTest, TheGuardedFolderItselfIsNeitherMovedNorRemoved) {
    must(guard_game_folder(paks() / "vide", game()));
    EXPECT_FALSE(remove_empty_folder(paks() / "vide"));
    // Guarded alone, outside the rest: its parent is not the game's, but the folder itself is.
    drop_game_guard();
    const Path lone = outside("seul");
    must(guard_game_folder(lone / "vide", game()));
    EXPECT_FALSE(remove_empty_folder(lone / "vide"));
    EXPECT_FALSE(must(Folder::open(lone)).rename("vide", "autre"));
    EXPECT_FALSE(must(Folder::open(lone)).remove_empty_folder("vide"));
    EXPECT_TRUE(is_folder(lone / "vide"));
    must(File::create_new(lone / "neuf"));
}

TEST_F(GameGuardTest, AFolderOfTheGameThatStandsIsWalkedThroughNotMade) {
    EXPECT_FALSE(must(must(Folder::open(game())).create_folder("Content")));
    // As the install makes ~mods in Paks: the game's folders on the way are held, not made.
    const Path mods = paks() / "~mods";
    EXPECT_FALSE(create_and_hold_folders(mods));
    const auto in_paks = must(GameChangesPermit::make(must(Folder::open(paks()))));
    const MadeFolders made = must(create_and_hold_folders(mods));
    ASSERT_EQ(made.made.size(), 1);
    EXPECT_EQ(made.made[0].name, "~mods");
}

TEST_F(GameGuardTest, APermitLetsThisThreadChangeOneFolderAlone) {
    must(create_folders(folder_ / "permis"));
    const Path mods = paks() / "~mods";
    {
        // Made while permitted by the Paks folder.
        const auto in_paks = must(GameChangesPermit::make(must(Folder::open(paks()))));
        must(create_folders(mods / "sous"));
    }
    {
        const Folder held = must(Folder::open(mods));
        const auto permit = must(GameChangesPermit::make(held));
        must(held.create_new("brix_s_a_P.utoc"));
        must(rename_file(mods / "brix_s_a_P.utoc", mods / "brix_s_b_P.utoc"));
        EXPECT_FALSE(File::create_new(mods / "sous" / "neuf"));
        EXPECT_FALSE(File::create_new(paks() / "neuf"));
        bool other_thread = true;
        std::thread([&] { other_thread = File::create_new(mods / "autre").has_value(); }).join();
        EXPECT_FALSE(other_thread);
    }
    EXPECT_FALSE(remove_file(mods / "brix_s_b_P.utoc"));
    EXPECT_TRUE(is_file(mods / "brix_s_b_P.utoc"));
}

TEST_F(GameGuardTest, TheGameHoldingAFolderIsFoundByAnyPath) {
    EXPECT_EQ(game_holding(paks() / "sous" / "a"), game());
    EXPECT_EQ(game_holding(paks() / "manque" / "a"), game());
    EXPECT_EQ(game_holding(must(Folder::open(paks() / "sous"))), game());
    EXPECT_EQ(game_holding(outside("dehors") / "a"), std::nullopt);
    drop_game_guard();
    EXPECT_EQ(game_holding(paks() / "a"), std::nullopt);
    must(File::create_new(paks() / "neuf"));
}

}  // namespace
}  // namespace marl
