/*
 * Starts the application, and in places the brix command, against a game installation written to a
 * temporary folder, and checks the type mappings derived from that game's executable. One fixture
 * holds the home folder, the installation and the path expected for the derived file; the tests
 * look at the second status line, the folder's contents and the file's bytes. The last two tests
 * run a table of writers, against themselves and then against a lock that the test holds. Both
 * take their reference bytes from the table's first entry.
 */
#include "marl-uasset/property/usmap.hpp"

#include <gmock/gmock.h>

#include <future>
#include <thread>

#include "marl-base/file_set.hpp"
#include "marl-base/text.hpp"
#include "standin/game/contents.hpp"
#include "standin/game/steam.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

// Members are initialised in the order they stand: usmaps is built from home, and derived from
// usmaps, so none of them may move above its source.
struct DerivedUsmap : Test {
    const TempFolder home;
    const Path usmaps = home / "Stagewright/usmap";
    standin::InstalledGame game;

    DerivedUsmap() {
        standin::Game described;
        standin::add_executable(described);
        game = must(standin::write_game(described, home / "game"));
        // A successful derivation removes the first two, a finished and an unfinished file of
        // other builds, and keeps the last two, whose names are not of that form. The folder thus
        // goes from 4 files to 4 - 2 + 1 = 3.
        for (const char* file : {"MARL-99.usmap", "MARL-98.usmap.part", "MARL-notes.txt", "other.usmap"}) {
            home.write(format("Stagewright/usmap/{}", file), "");
        }
    }

    RunningApp start(const std::string& given_usmap = "") const {
        return RunningApp(
            stagewright_command(home.path(), {"--sans-fenetre"},
                                {{"ProgramFiles", path_text(game.program_files)}, {"BRIX_USMAP", given_usmap}}));
    }

    // Index 1 is the second line. The returned string owns its text, so the application may be a
    // temporary in the caller's expression.
    static std::string second_line(const RunningApp& app) { return std::string(split(app.status_lines, '\n').at(1)); }

    const Path derived = usmaps / to_path(format("MARL-{}.usmap", standin::game_build));
};

TEST_F(DerivedUsmap, IsMadeOnceForABuildAndReplacesThoseOfOthers) {
    // A path given in BRIX_USMAP rules out derivation even when no file is there: the second line
    // is already the library's, and the 4 files stay.
    EXPECT_THAT(second_line(start(path_text(home / "missing.usmap"))), StartsWith("  bibliothèque"));
    EXPECT_THAT(must(list_folder(usmaps)), SizeIs(4));

    EXPECT_THAT(second_line(start()), AllOf(StartsWith("  usmap        fabriqué depuis "), EndsWith(" énumérations)")));
    const auto files = must(list_folder(usmaps));
    // Stops the test on a mismatch, because files[0] is read next. The derived file is listed
    // ahead of MARL-notes.txt.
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

    // Half a file is made again rather than used, and the same executable gives the same bytes.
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
    // Two bytes are too few for a DOS header. This refusal is read from the error stream, whereas
    // the one for an absent executable is among the status lines.
    EXPECT_THAT(read_until_line(app.process.errors, "  usmap        impossible à fabriquer depuis "),
                EndsWith("marl.exe : exe invalide : en-tête DOS tronqué\n"));
    EXPECT_EQ(app.get("etat")["jeu"]["usmap"], false);

    must(remove_file(game.executable));
    EXPECT_THAT(second_line(start()), AllOf(StartsWith("  usmap        exe du jeu introuvable près de "),
                                            EndsWith("Paks : .usmap non fabriqué")));
    // The files of other builds are still there, since neither failure put a new one in their
    // place.
    EXPECT_THAT(must(list_folder(usmaps)), SizeIs(4));
}

/// Every program that writes the type mappings of the game's build into the folder of derived ones: true when it says
/// that it wrote them.
struct UsmapWriter {
    std::string_view name;
    bool (*write)(const DerivedUsmap& test);
};

const UsmapWriter usmap_writers[] = {
    {"brix mappings",
     [](const DerivedUsmap& test) {
         const Finished brix =
             run("brix", {"mappings", path_text(test.game.executable), "-o", path_text(test.derived)});
         return brix.code == 0 && brix.errors.empty();
     }},
    {"Stagewright's start",
     [](const DerivedUsmap& test) {
         // It writes none where another start has written them already.
         RunningApp app = test.start();
         const std::string line = DerivedUsmap::second_line(app);
         // read_to_end below waits for the stream to close, so the application and its children
         // have to be gone first.
         app.process.kill_tree();
         std::ignore = app.process.wait();
         const bool said = line.starts_with("  usmap        fabriqué depuis ") || line.starts_with("  bibliothèque");
         return said && !app.process.errors.read_to_end().contains("usmap");
     }},
};

TEST_F(DerivedUsmap, TwoWritersAtOnceEachLeaveTheWholeFile) {
    ASSERT_TRUE(usmap_writers[0].write(*this));
    const Bytes whole = must(read_file(derived));
    for (const UsmapWriter& writer : usmap_writers) {
        for (int round = 0; round < 12; ++round) {
            // With the file gone, both writers start from nothing in every round.
            must(remove_file(derived));
            bool wrote[2] = {};
            {
                // The thread is joined at the closing brace, before wrote is read, and each side
                // sets its own element.
                const std::jthread first([&] { wrote[0] = writer.write(*this); });
                wrote[1] = writer.write(*this);
            }
            EXPECT_TRUE(wrote[0] && wrote[1]) << writer.name << ", round " << round;
            EXPECT_TRUE(is_file(derived) && must(read_file(derived)) == whole) << writer.name << ", round " << round;
            EXPECT_FALSE(is_file(with_suffix(derived, ".part"))) << writer.name;
        }
    }
}

TEST_F(DerivedUsmap, AWriterLeavesAnotherWritersTemporaryToIt) {
    ASSERT_TRUE(usmap_writers[0].write(*this));
    const Bytes whole = must(read_file(derived));
    for (const UsmapWriter& writer : usmap_writers) {
        must(remove_file(derived));
        // Another writer, which holds the folder's lock, half-way through its file.
        auto lock = must(lock_folder(usmaps, ".brix-verrou"));
        ASSERT_TRUE(lock);
        const Path its_temporary =
            home.write(format("Stagewright/usmap/MARL-{}.usmap.part", standin::game_build), "its");
        // Nothing may leave the test between here and the release of the lock: written is
        // destroyed before lock, and the destructor of a std::async future waits for its task,
        // which is itself waiting for the lock.
        auto written = std::async(std::launch::async, [&] { return writer.write(*this); });
        const bool waited = written.wait_for(std::chrono::seconds(1)) == std::future_status::timeout;
        EXPECT_TRUE(waited) << writer.name << " did not wait for the other writer";
        // The rename works only while the other's temporary is in place. It leaves three bytes
        // under the final name, which the writer must then replace with whole mappings.
        EXPECT_TRUE(rename_file(its_temporary, derived)) << writer.name << " took the other's temporary file";
        // Removed before the release, as the waiting writer could otherwise lose a lock file it
        // had just taken.
        must(remove_file(usmaps / ".brix-verrou"));
        lock.reset();
        EXPECT_TRUE(written.get()) << writer.name;
        EXPECT_TRUE(is_file(derived) && must(read_file(derived)) == whole) << writer.name;
    }
}

}  // namespace
}  // namespace marl::test
