/*
 * Runs a helper program under the game's executable name and checks that, while it lives, both the
 * app and the command line refuse to change the mods folder.
 */
#include <gtest/gtest.h>

#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

TEST(RunningGame, KeepsItsModsFolderFromChanging) {
    const TempFolder folder;
    // The record lists the pak that the next line places. An empty pak will do, as the test only
    // looks at whether it is there.
    folder.write("Paks/~mods/.brix-installe.json", R"({"fichiers":["brix_s_brixa_P.pak"]})");
    const Path placed = folder.write("Paks/~mods/brix_s_brixa_P.pak", "");
    const std::vector<std::string> removal = {"--retirer-du-jeu", "--mods", path_text(placed.parent_path())};
    RunningApp app(stagewright_command(folder.path(), {"--sans-fenetre", "--jeu", path_text(folder / "Paks")},
                                       {{"BRIX_USMAP", path_text(folder.write("types.usmap", ""))}}));

    const Path game_exe = folder / "Marl-Win64-Shipping.exe";
    must(copy_contents(program("puppet"), game_exe));
    must(make_executable(game_exe));
    Process game = must(Process::start({game_exe, {"hold", path_text(folder / "lock")}}));
    EXPECT_TRUE(eventually([&] { return app.get("jeu")["jeuLance"] == true; }));
    EXPECT_EQ(json(as_text(must(app.request("jeu/installer", Json::object())).body))["code"], "jeu-lance");
    EXPECT_EQ(run("stagewright", removal).code, 2);
    EXPECT_TRUE(is_file(placed));

    game.kill_tree();
    must(game.wait());
    // The removal is tried again until it succeeds, since the end of a process may take a moment
    // to be seen.
    EXPECT_TRUE(eventually([&] { return run("stagewright", removal).code == 0; }));
    EXPECT_FALSE(is_file(placed));
}

}  // namespace
}  // namespace marl::test
