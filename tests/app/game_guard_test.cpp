#include <gmock/gmock.h>

#include <filesystem>

#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// A stage's folder, or its build folder, that is a mount of the game's Paks folder: no request writes, locks or
/// removes anything there, though a document's recovery or a build's lock would run before any look at the game.
TEST(GameGuard, NoRequestChangesTheGameThroughAStageFolderMountedFromIt) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path stage = home / "Stagewright/speciales/col-d-ete";
    RunningApp app(
        stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}}));
    build_example_stage(app);
    // A file of the game at the name of a document's temporary file, which a recovery of the documents takes away.
    must(write_file(game.paks / "plan.json.tmp", "du jeu"));

    struct Case {
        std::string_view name;
        Path mounted;  ///< where the Paks folder is mounted
        std::string_view request;
    };
    const Case cases[] = {
        {"the build folder, at the install", stage / "construit", "jeu/installer"},
        {"the stage folder, at a route request", stage, "speciales/col-d-ete/route"},
    };
    for (const Case& one : cases) {
        const Path aside = with_suffix(one.mounted, ".vrai");
        must(rename_file(one.mounted, aside));
        must(create_folders(one.mounted));
        std::string why_not;
        auto mount = BindMount::make(game.paks, one.mounted, why_not);
        if (!mount) GTEST_SKIP() << why_not;
        const auto before = folder_tree(game.program_files);
        const auto answer = must(app.request(one.request, Json::object()));
        EXPECT_EQ(folder_tree(game.program_files), before) << one.name << " : " << as_text(answer.body);
        EXPECT_FALSE(is_file(game.paks / ".brix-verrou")) << one.name;
        EXPECT_NE(answer.status, 200) << one.name << " : " << as_text(answer.body);
        mount.reset();
        must(remove_empty_folder(one.mounted));
        must(rename_file(aside, one.mounted));
    }
}

}  // namespace
}  // namespace marl::test
