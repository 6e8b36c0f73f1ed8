#include <gmock/gmock.h>

#include <filesystem>

#include "marl-iostore/game_folder.hpp"
#include "marl-uasset/tests/asset/garage.hpp"
#include "tests/brix/cut_switch.hpp"
#include "tests/support/drives.hpp"
#include "tests/support/mounts.hpp"

namespace marl::iostore {
namespace {

using test::cut_container_switch;
using test::must;
using test::run;
using testing::HasSubstr;

/// A reader of a container that meets a switch cut short in the game's folder, by whatever path it reaches it, leaves
/// the game as it is, no lock file either, and says what finishes the switch: a copy outside the game.
TEST(GameGuard, ReadersLeaveACutSwitchInTheGame) {
    const uasset::Garage garage;
    const Path paks = garage.installed.paks;
    const Path game = must(game_folder_around(paks)).value_or(paks);
    const Path mods = paks / "~mods";
    must(create_folders(mods));
    // Whether its table of contents still stands, or is already gone and so no argument's file is there.
    for (const auto& [name, standing] : {std::pair{"demo", true}, std::pair{"sans", false}}) {
        cut_container_switch(mods, name, standing);
        ASSERT_TRUE(is_file(mods / format(".{}.bascule", name))) << name;
    }

    std::vector<std::pair<std::string, Path>> ways = {{"plain", mods}};
    // Where no link can be made, as under Wine, the way through one is left out.
    std::error_code linked;
    std::filesystem::create_directory_symlink(mods, garage.folder / "lien", linked);
    if (!linked) ways.emplace_back("link", garage.folder / "lien");
    ways.emplace_back("dot-dot", mods / "vide" / "..");
    must(create_folders(garage.folder / "monte"));
    std::optional<test::BindMount> mount;
    std::string why_not;
    if ((mount = test::BindMount::make(mods, garage.folder / "monte", why_not))) {
        ways.emplace_back("bind mount", garage.folder / "monte");
    }
    // Another drive letter of ~mods, whose root has no folder of the game above it; under Wine also one made as a link
    // of the prefix while Wine runs, which its mount manager does not know.
    std::optional<test::DriveLetter> drive;
    if ((drive = test::DriveLetter::make(mods, why_not))) ways.emplace_back("drive letter", drive->root());
    std::optional<test::DriveLetter> unknown_drive;
    if ((unknown_drive = test::DriveLetter::make_unknown_to_wine(mods, why_not)))
        ways.emplace_back("drive letter unknown to Wine's mount manager", unknown_drive->root());
    must(create_folders(mods / "vide"));
    must(create_folders(garage.folder / "copie"));
    const std::string usmap = path_text(garage.installed.usmap);

    const auto before = test::folder_tree(game);
    for (const auto& [way, folder] : ways) {
        for (const char* name : {"demo", "sans"}) {
            const std::string utoc = path_text(folder / format("{}.utoc", name));
            const std::vector<std::vector<std::string>> readers = {
                {"toc", utoc},
                {"ls", utoc},
                {"check", utoc},
                {"cat", utoc, "/Stage.umap"},
                {"dump", utoc, "Stage", "--usmap", usmap},
                {"repack", utoc, path_text(garage.folder / "copie")},
            };
            for (const auto& arguments : readers) {
                const Finished read = run("brix", arguments);
                EXPECT_EQ(read.code, 1) << arguments[0] << " through " << way << ", " << name;
                EXPECT_THAT(read.errors, HasSubstr(format("{} : écriture interrompue dans le dossier du jeu {}", utoc,
                                                          path_text(game))))
                    << arguments[0] << " through " << way << ", " << name;
                EXPECT_EQ(test::folder_tree(game), before) << arguments[0] << " through " << way << ", " << name;
            }
        }
    }
    EXPECT_FALSE(is_file(mods / ".brix-verrou"));

    // As the refusal says: a copy of the folder outside the game is finished by the reader, as the next writer would.
    mount.reset();
    drive.reset();
    unknown_drive.reset();
    const Path copy = garage.folder / "hors-du-jeu";
    std::filesystem::copy(mods, copy, std::filesystem::copy_options::recursive);
    EXPECT_EQ(run("brix", {"toc", path_text(copy / "demo.utoc")}).code, 0);
    EXPECT_FALSE(is_file(copy / ".demo.bascule"));
    EXPECT_TRUE(is_file(mods / ".demo.bascule"));
}

}  // namespace
}  // namespace marl::iostore
