#include "marl-uasset/property/usmap.hpp"

#include <gmock/gmock.h>

#include "marl-base/text.hpp"
#include "standin/game/contents.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

struct DerivedUsmap : Test {
    const TempFolder home;
    const Path usmaps = home / "Stagewright/usmap";
    standin::InstalledGame game;

    DerivedUsmap() {
        standin::Game described;
        standin::add_executable(described);
        game = must(standin::write_game(described, home / "game"));
        for (const char* file : {"MARL-99.usmap", "MARL-98.usmap.part", "MARL-notes.txt", "other.usmap"}) {
            home.write(format("Stagewright/usmap/{}", file), "");
        }
    }

    RunningApp start(const std::string& given_usmap = "") const {
        return RunningApp(
            stagewright_command(home.path(), {"--sans-fenetre"},
                                {{"ProgramFiles", path_text(game.program_files)}, {"BRIX_USMAP", given_usmap}}));
    }

    static std::string second_line(const RunningApp& app) { return std::string(split(app.status_lines, '\n').at(1)); }
};

TEST_F(DerivedUsmap, IsMadeOnceForABuildAndReplacesThoseOfOthers) {
    EXPECT_THAT(second_line(start(path_text(home / "missing.usmap"))), StartsWith("  bibliothèque"));
    EXPECT_THAT(must(list_folder(usmaps)), SizeIs(4));

    EXPECT_THAT(second_line(start()), AllOf(StartsWith("  usmap        fabriqué depuis "), EndsWith(" énumérations)")));
    const auto files = must(list_folder(usmaps));
    ASSERT_THAT(files, ElementsAre(_, usmaps / "MARL-notes.txt", usmaps / "other.usmap"));
    EXPECT_TRUE(must(uasset::read_schema_file(files[0])).find_struct("DataTable"));

    RunningApp again = start();
    EXPECT_THAT(second_line(again), StartsWith("  bibliothèque"));
    EXPECT_EQ(again.get("etat")["jeu"]["usmap"], true);
}

TEST_F(DerivedUsmap, IsMadeAgainWhenItDoesNotRead) {
    EXPECT_THAT(second_line(start()), StartsWith("  usmap        fabriqué depuis "));
    const Path derived = must(list_folder(usmaps)).front();
    const Bytes whole = must(read_file(derived));
    must(write_file(derived, ByteView(whole).first(whole.size() / 2)));

    EXPECT_THAT(second_line(start()), StartsWith("  usmap        fabriqué depuis "));
    EXPECT_TRUE(must(read_file(derived)) == whole);

    // Nor is it taken for present when it cannot be made again.
    must(write_file(derived, ByteView(whole).first(whole.size() / 2)));
    must(remove_file(game.executable));
    RunningApp again = start();
    EXPECT_THAT(second_line(again), StartsWith("  usmap        exe du jeu introuvable près de "));
    EXPECT_EQ(again.get("etat")["jeu"]["usmap"], false);
}

TEST_F(DerivedUsmap, AnExecutableThatIsBadOrMissingDoesNotStopTheStart) {
    must(write_file(game.executable, "MZ"));
    RunningApp app = start();
    EXPECT_THAT(read_until_line(app.process.errors, "  usmap        impossible à fabriquer depuis "),
                EndsWith("marl.exe : exe invalide : en-tête DOS tronqué\n"));
    EXPECT_EQ(app.get("etat")["jeu"]["usmap"], false);

    must(remove_file(game.executable));
    EXPECT_THAT(second_line(start()), AllOf(StartsWith("  usmap        exe du jeu introuvable près de "),
                                            EndsWith("Paks : .usmap non fabriqué")));
    EXPECT_THAT(must(list_folder(usmaps)), SizeIs(4));
}

}  // namespace
}  // namespace marl::test
