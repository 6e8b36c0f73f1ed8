#include "marl-iostore/game_folder.hpp"

#include <gtest/gtest.h>

#include "marl-base/file.hpp"
#include "tests/support/files.hpp"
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

}  // namespace
}  // namespace marl::iostore
