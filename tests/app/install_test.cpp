#include <gmock/gmock.h>

#include <filesystem>

#include "marl-base/platform/system.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// A game in Steam, and a library whose one stage each test builds.
struct Installs : Test {
    Command start() const {
        return stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}});
    }

    Bytes built(std::string_view extension) const {
        return must(read_file(build / to_path(container + std::string(extension))));
    }
    Path in_mods(std::string_view extension) const { return mods / to_path(container + std::string(extension)); }

    TempFolder home;
    standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    Path mods = game.paks / "~mods";
    Path build = home / "Stagewright/speciales/col-d-ete/construit";
    std::string container = "brix_s_brixcoldete_P";
};

/// Our container in ~mods is the one that the install replaces: whatever was done to it, the install puts it back, and
/// until then the game screen does not call it installed.
TEST_F(Installs, PutBackOurOwnContainerWhateverWasDoneToIt) {
    RunningApp app(start());
    build_example_stage(app);
    ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);

    const std::pair<std::string_view, std::function<void(const Path&)>> damages[] = {
        {"cut", [](const Path& utoc) { std::filesystem::resize_file(utoc, must(file_info(utoc)).size / 2); }},
        {"16 bytes", [](const Path& utoc) { std::filesystem::resize_file(utoc, 16); }},
        {"emptied", [](const Path& utoc) { must(write_file(utoc, "")); }},
        {"zeroed", [](const Path& utoc) { must(write_file(utoc, Bytes(must(file_info(utoc)).size, 0))); }},
        {"sparse", [](const Path& utoc) { std::filesystem::resize_file(utoc, uint64_t{2} << 30); }},
    };
    for (const auto& [how, damage] : damages) {
        if (on_windows && how == "sparse") continue;  // the Windows runtime makes no sparse file of this size
        damage(in_mods(".utoc"));
        EXPECT_THAT(app.get("jeu")["installe"]["speciales"].items(), IsEmpty()) << how;

        const HttpReply installed = must(app.request("jeu/installer", Json::object()));
        EXPECT_EQ(installed.status, 200) << how << ": " << as_text(installed.body);
        for (const std::string_view extension : {".ucas", ".pak", ".utoc"}) {
            EXPECT_TRUE(must(read_file(in_mods(extension))) == built(extension)) << how << " " << extension;
        }
        EXPECT_EQ(app.get("jeu")["installe"]["speciales"][0]["speciale"], "col-d-ete") << how;
    }
}

}  // namespace
}  // namespace marl::test
