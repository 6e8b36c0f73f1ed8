#include "marl-iostore/game_folder.hpp"

#include <gtest/gtest.h>

#include "marl-base/file.hpp"
#include "marl-base/format.hpp"
#include "marl-base/platform/folder.hpp"
#include "tests/support/drives.hpp"
#include "tests/support/files.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"

namespace marl::iostore {
namespace {

using test::must;

TEST(PaksFolderAround, FindsTheGameFromAnyOfItsFoldersAndNoneOutside) {
    const test::TempFolder folder;
    const Path steam = folder / "steamapps/common/Marl";
    for (const std::string_view made :
         {"steamapps/common/Marl/marl/Content/Paks/~mods", "steamapps/common/Marl/marl/Binaries/Win64",
          "steamapps/common/Marl/Engine/Binaries", "Jeu/Content/Paks", "Jeu/Binaries/Win64", "ailleurs/~mods"}) {
        must(create_folders(folder.path() / to_path(made)));
    }
    const Path steam_paks = steam / "marl/Content/Paks";
    const Path paks = folder / "Jeu/Content/Paks";
    const std::pair<Path, std::optional<Path>> cases[] = {
        {steam_paks / "~mods", steam_paks},
        {steam_paks, steam_paks},
        {steam / "marl/Content", steam_paks},
        {steam / "marl/Binaries/Win64", steam_paks},
        {steam / "Engine/Binaries", steam_paks},
        {steam, steam_paks},
        {paks, paks},
        {folder / "Jeu/Content", paks},
        {folder / "Jeu/Binaries/Win64", paks},
        {folder / "Jeu", paks},
        {folder / "ailleurs/~mods", std::nullopt},
        {folder / "steamapps/common", std::nullopt},
    };
    for (const auto& [from, found] : cases) {
        const auto paks_found = must(paks_folder_around(from));
        const std::optional<Path> wanted = found ? std::optional(must(canonical_path(*found))) : std::nullopt;
        EXPECT_EQ(paks_found, wanted) << path_text(from);
    }
}

/// A drive letter or a mount made for Steam's install folder stops the names on the way up from Paks below it: the game
/// is the install folder all the same, by whichever path Paks is given, so that the engine beside it is the game's.
TEST(GameFolderAround, IsSteamsInstallFolderByAnyPathToPaks) {
    const test::TempFolder folder;
    const Path install = folder / "steamapps/common/Marl";
    must(create_folders(install / "marl/Content/Paks"));
    must(create_folders(install / "Engine/Binaries"));
    std::string why_not;
    std::vector<Path> ways;
    auto drive = test::DriveLetter::make(install, why_not);
    if (drive) ways.push_back(drive->root());
    std::optional<test::BindMount> mount;
    must(create_folders(folder / "monte"));
    if ((mount = test::BindMount::make(install, folder / "monte", why_not))) ways.push_back(folder / "monte");
    if (ways.empty()) GTEST_SKIP() << "neither a drive letter nor a mount of the install folder: " << why_not;
    ways.push_back(install);
    const auto identity = must(file_info(install)).identity;
    for (const Path& way : ways) {
        const auto game = must(game_folder_around(way / "marl/Content/Paks"));
        ASSERT_TRUE(game) << path_text(way);
        EXPECT_EQ(must(file_info(*game)).identity, identity) << path_text(way) << " gives " << path_text(*game);
        EXPECT_EQ(must(game_folder_around(way / "Engine/Binaries")), std::nullopt) << path_text(way);
        const auto paks = must(paks_folder_around(way / "Engine/Binaries"));
        ASSERT_TRUE(paks) << path_text(way);
        EXPECT_EQ(must(game_folder_around(*paks)), game) << path_text(way);
    }
}

/// A folder of the game mounted a second time elsewhere, at whatever depth, is the game's by that path too, and so is a
/// file of it; a folder beside the game, the one that holds it, or the one a file of the game is mounted in, is not.
TEST(GamePlaceByIdentity, FindsAnyFolderOfTheGameMountedElsewhere) {
    const test::TempFolder folder;
    for (const std::string_view made : {"jeux/Jeu/Content/Paks/~mods", "jeux/Jeu/Content/y",
                                        "jeux/Jeu/Binaries/Win64/x", "jeux/ailleurs/w/sub", "jeux/Jeu/Content/monte"}) {
        must(create_folders(folder / made));
    }
    folder.write("jeux/Jeu/Binaries/Win64/Jeu.exe", "the game's");
    const Path paks = folder / "jeux/Jeu/Content/Paks";
    std::vector<test::BindMount> mounts;
    /// `from` mounted at a new folder "m/{at}".
    const auto mount = [&](std::string_view from, std::string_view at) {
        const Path point = folder / "m" / at;
        must(create_folders(point));
        std::string why_not;
        auto bound = test::BindMount::make(folder / from, point, why_not);
        if (bound) mounts.push_back(std::move(*bound));
        return why_not;
    };
    if (const std::string why_not = mount("jeux/Jeu", "jeu"); !why_not.empty()) GTEST_SKIP() << why_not;
    const std::pair<std::string_view, std::string_view> binds[] = {
        {"jeux/Jeu/Content", "content"},
        {"jeux/Jeu/Content/Paks", "paks"},
        {"jeux/Jeu/Content/Paks/~mods", "mods"},
        {"jeux/Jeu/Content/y", "y"},
        {"jeux/Jeu/Binaries/Win64", "win64"},
        {"jeux/Jeu/Binaries/Win64/x", "x"},
        {"m/x", "x-de-x"},
        {"jeux", "jeux"},
        {"jeux/ailleurs", "ailleurs"},
        // A folder from outside mounted into the game: what lies there, by either path, is among the game's files.
        {"jeux/ailleurs/w", "../jeux/Jeu/Content/monte"},
        {"jeux/ailleurs/w/sub", "sub"},
    };
    for (const auto& [from, at] : binds) ASSERT_EQ(mount(from, at), "") << from;
    std::string why_not;
    // A mount whose root is no path, a namespace's file, beside them.
    const Path namespace_file = folder.write("m/ns", "");
    auto namespace_bound = test::BindMount::make("/proc/self/ns/net", namespace_file, why_not);
    ASSERT_TRUE(namespace_bound) << why_not;
    mounts.push_back(std::move(*namespace_bound));
    // A file of the game mounted on a file of a folder beside the game: the file is the game's, its folder is not.
    const Path file_point = folder.write("m/fichier/Jeu.exe", "");
    auto file_bound = test::BindMount::make(folder / "jeux/Jeu/Binaries/Win64/Jeu.exe", file_point, why_not);
    ASSERT_TRUE(file_bound) << why_not;
    mounts.push_back(std::move(*file_bound));
    const std::pair<std::string_view, GamePlace> cases[] = {
        {"m/jeu", GamePlace::in_game},
        {"m/content", GamePlace::in_game},
        {"m/paks", GamePlace::paks},
        {"m/paks/~mods", GamePlace::in_paks},
        {"m/paks/neuf", GamePlace::in_paks},
        {"m/mods", GamePlace::in_paks},
        {"m/mods/neuf/profond", GamePlace::in_paks},
        {"m/y", GamePlace::in_game},
        {"m/win64", GamePlace::in_game},
        {"m/x", GamePlace::in_game},
        {"m/x/neuf/profond", GamePlace::in_game},
        {"m/x-de-x", GamePlace::in_game},
        {"m/jeux/Jeu/Binaries/Win64/x", GamePlace::in_game},
        {"m/jeux", GamePlace::outside},
        {"m/jeux/neuf", GamePlace::outside},
        {"m/ailleurs", GamePlace::outside},
        {"m/sub", GamePlace::in_game},
        {"jeux/ailleurs/w/sub", GamePlace::in_game},
        {"jeux/ailleurs/autre", GamePlace::outside},
        {"m", GamePlace::outside},
        {"m/fichier/Jeu.exe", GamePlace::in_game},
        {"m/fichier", GamePlace::outside},
    };
    for (const auto& [path, place] : cases) EXPECT_EQ(game_place_by_identity(folder / path, paks), place) << path;
    // The Paks folder given through a mount of it: the game lies where the Paks folder itself lies.
    const Path game = must(canonical_path(folder / "jeux/Jeu"));
    EXPECT_EQ(must(game_folder_around(folder / "m/paks")), game);
    EXPECT_EQ(must(paks_folder_around(folder / "m/paks")), game / "Content/Paks");
    const std::pair<std::string_view, GamePlace> given_through_mount[] = {
        {"jeux/Jeu/Content/y", GamePlace::in_game},
        {"jeux/Jeu/Binaries/Win64/x/neuf", GamePlace::in_game},
        {"jeux/Jeu/Content/Paks", GamePlace::paks},
        {"jeux/Jeu/Content/Paks/~mods", GamePlace::in_paks},
        {"m/x", GamePlace::in_game},
        {"m/mods", GamePlace::in_paks},
        {"jeux/ailleurs", GamePlace::outside},
        {"m/jeux", GamePlace::outside},
    };
    for (const auto& [path, place] : given_through_mount) {
        EXPECT_EQ(game_place_by_identity(folder / path, folder / "m/paks"), place) << path;
    }
    EXPECT_FALSE(check_outside_game(folder / "jeux/Jeu/Content/y", folder / "m/paks",
                                    {folder / "jeux/Jeu/Content/y", "dans le jeu {}"}));
    // Unmounted, each is the folder it is again.
    mounts.clear();
    EXPECT_EQ(game_place_by_identity(folder / "m/x", paks), GamePlace::outside);
    EXPECT_EQ(game_place_by_identity(folder / "jeux/ailleurs/w/sub", paks), GamePlace::outside);
}

#ifdef __linux__
/// A Paks folder given by a path that the system tells as another folder's (a descriptor held from another mount
/// namespace, or of a folder removed since) cannot be placed: what may lie in the game is refused, never taken for
/// outside.
TEST(CheckOutsideGame, RefusesAllWhereThePaksFolderCannotBePlaced) {
    const test::TempFolder folder;
    must(create_folders(folder / "Jeu/Content/Paks"));
    must(create_folders(folder / "Jeu/Binaries"));
    const Folder held = must(Folder::open(folder / "Jeu/Content/Paks"));
    must(remove_empty_folder(folder / "Jeu/Content/Paks"));
    must(create_folders(folder / "Jeu/Content/Paks (deleted)"));
    const Path paks = to_path(format("/proc/self/fd/{}", held.handle().get()));
    EXPECT_FALSE(check_outside_game(folder / "Jeu/Binaries/x", paks, {folder / "Jeu/Binaries/x", "dans le jeu {}"}));
    EXPECT_NE(game_place_by_identity(folder / "Jeu/Binaries/x", paks), GamePlace::outside);
    // Nor is the game told from such a folder, as a copy of one of its containers would look for it.
    EXPECT_FALSE(game_folder_around(paks));
    EXPECT_FALSE(paks_folder_around(paks));
}
#endif

}  // namespace
}  // namespace marl::iostore
