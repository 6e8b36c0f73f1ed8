#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// A player's machine: the game in Steam, somebody else's mod in it, and no type mappings yet.
struct Journey : testing::Test {
    Journey() {
        must(create_folders(mods));
        must(write_file(mods / "stranger.pak", "not ours"));
        must(write_file(mods / "notes.txt", "nor this"));
        untouched = folder_contents(mods);
    }

    Command start() const {
        return stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}});
    }

    /// Kills Stagewright as soon as an install has put more than `count` files of its own into ~mods.
    void kill_install_after(size_t count) const {
        RunningApp app(start());
        std::atomic<bool> answered = false;
        const std::jthread installing([&] {
            std::ignore = app.request("jeu/installer", Json::object());
            answered = true;
        });
        while (!answered && must(list_folder(mods)).size() <= untouched.size() + count) std::this_thread::yield();
        app.process.kill_tree();
    }

    TempFolder home;
    standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    Path mods = game.paks / "~mods";
    std::map<std::string, Bytes> untouched;
};

TEST_F(Journey, FromAPlanIntoTheGameAndOutAgain) {
    RunningApp app(start());
    const Json build = build_example_stage(app);
    EXPECT_EQ(build["etape"], json(R"({"n":8,"de":8,"nom":"notes"})"));

    EXPECT_EQ(app.post("jeu/installer")["speciales"], 1);
    const auto installed = folder_contents(mods);
    EXPECT_EQ(installed.size(), untouched.size() + 8) << "six container files, the marker and the lock";
    const Path built = home / "Stagewright/speciales/col-d-ete/construit";
    EXPECT_TRUE(installed.at("brix_s_brixcoldete_P.ucas") == must(read_file(built / "brix_s_brixcoldete_P.ucas")));
    EXPECT_EQ(run("brix", {"check", path_text(mods / "zz_brix_registry_9999_P.utoc")}).code, 0);
    EXPECT_EQ(app.get("jeu")["installe"]["registre"], true);

    EXPECT_EQ(app.post("jeu/desinstaller")["retires"], 6);
    EXPECT_EQ(folder_contents(mods), untouched);

    // Killed at the lock, the marker and each of the six files, then cleaned up in one way or the other.
    for (size_t count = 0; count < 8; ++count) {
        kill_install_after(count);
        if (count % 2 == 0) {
            app.post("jeu/installer");
            EXPECT_EQ(folder_contents(mods).size(), installed.size()) << count;
        }
        app.post("jeu/desinstaller");
        EXPECT_TRUE(folder_contents(mods) == untouched) << count;
    }
}

}  // namespace
}  // namespace marl::test
