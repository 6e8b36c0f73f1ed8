/*
 * Tests that a switch leaves one whole version, old or new, wherever it is interrupted. An
 * installation with a downloaded release plans its switch, places it, then goes through a
 * simulated start that rolls back or confirms. The before_change hook counts the changes to the
 * disk and makes a chosen one fail, so the long tests can stop at each change in turn. The result
 * is read from the files, the installed version and the journal together.
 */
#include "brix-update/switch.hpp"

#include <gtest/gtest.h>

#include "brix-update/tests/installation.hpp"
#include "brix-update/trial.hpp"
#include "marl-base/platform/system.hpp"

namespace brix::update {
namespace {

/// An installation with version 2.0.0 downloaded.
struct Ready : Installation {
    // The base, the offer and the journal are initialized in that order, and each needs the one
    // before: the plan is drawn from the downloaded manifest.
    explicit Ready(standin::UpdateService& service) : Installation(service), offer(must(download())) {}

    /// What the relay does under the lock.
    UpdateResult<> place() const {
        MARL_TRY(apply_switch(folder, journal, offer.envelope));
        begin_trial(folder, journal);
        return {};
    }

    /// A start of the application, through the relay when it asks for one, and then its page's first call.
    void start() {
        // The mishap ends with the process that met it, so a start runs with the normal hook.
        folder.before_change = AppFolder().before_change;
        // A refused trial means that the version must go back; after the roll-back the next start
        // must be accepted.
        if (const auto trial = first_start_trial(folder); !trial) {
            must(roll_back_switch(folder, trial.error()));
            EXPECT_TRUE(first_start_trial(folder));
        }
        confirm_first_start(folder);
    }

    /// "old" or "new" only when the files and the installed envelope all agree and no switch is pending.
    std::string state() const {
        const std::string version =
            stands_at(folder.journal_file()) ? "pending" : version_text(version_in_place(context));
        if (version == "1.0.0" && files() == old_release) return "old";
        if (version == "2.0.0" && files() == new_release) return "new";
        // Neither whole state: the text lists what was found, for the failure message.
        return version + " " + testing::PrintToString(files());
    }

    UpdateOffer offer;
    SwitchJournal journal = must(plan_switch(context, offer.manifest));
};

enum class Mishap { Killed, DiskFailsForGood, DiskFailsForAWhile };
// Thrown from the hook to stand for a killed process: the work stops there and none of its error
// handling runs.
struct Killed {};

/// Runs `work` with a mishap at its change number `at`; false when it made fewer changes than that.
bool run_into(Mishap mishap, int at, AppFolder& folder, const std::function<void()>& work) {
    constexpr int past_the_retries = 80;
    int changes = 0;
    folder.before_change = [&]() -> IoResult<> {
        // Negative until the chosen change. With `at` 3, changes 0 to 2 pass and 3 is the first to
        // fail; a disk that fails for a while refuses 3 to 82 and accepts 83.
        const int since = changes++ - at;
        if (since < 0 || (mishap == Mishap::DiskFailsForAWhile && since >= past_the_retries)) return {};
        if (mishap == Mishap::Killed) throw Killed();
        return std::unexpected(io_error(std::errc::io_error));
    };
    try {
        work();
    } catch (const Killed&) {
    }
    folder.before_change = AppFolder().before_change;
    // True when change `at` was reached, counting from 0.
    return changes > at;
}

struct Switch : testing::Test {
    Switch() { service.offer("2.0.0", new_release); }

    /// Tries each mishap at each change of `work`, on a new installation that `prepare` has been run on.
    void expect_whole_after_any_mishap(const std::function<void(Ready&)>& prepare,
                                       const std::function<void(Ready&)>& work) {
        for (const Mishap mishap : {Mishap::Killed, Mishap::DiskFailsForGood, Mishap::DiskFailsForAWhile}) {
            int at = 0;
            // Ends at the first position that the work never reaches; that last round runs without
            // a mishap.
            for (bool happened = true; happened; ++at) {
                Ready app(service);
                prepare(app);
                happened = run_into(mishap, at, app.folder, [&] { work(app); });
                app.start();
                // A temporary copy that the disk refused to delete is no reason to keep the application from starting.
                for (const auto& [path, contents] : new_release) {
                    if (mishap == Mishap::DiskFailsForAWhile) app.folder.discard({maj_tmp_path(app.root / path)});
                }
                EXPECT_TRUE(app.state() == "old" || app.state() == "new")
                    << "mishap " << static_cast<int>(mishap) << " at " << at << ": " << app.state();
            }
            // Guards against a hook that is no longer called, with which the loop would end at
            // once and prove nothing.
            EXPECT_GT(at, 10);
        }
    }

    standin::UpdateService service;
};

TEST_F(Switch, PlacesProgramsFirstAndIsConfirmedByThePage) {
    Ready app(service);
    std::string order;
    for (const SwitchEntry& entry : app.journal.entrees) order += entry.chemin + ' ';
    // gone.dll is planned after the changed files but moves up to the libraries; the others keep
    // their order.
    EXPECT_EQ(order, "app.exe gone.dll data/a.txt new/c.txt new/deep/b.txt ");

    must(app.place());
    app.start();
    EXPECT_EQ(app.state(), "new");
    // Once confirmed, the journal, the trial, the backups and the staged copies are all gone.
    EXPECT_EQ(must(list_folder(app.folder.maj())),
              (std::vector{app.folder.success_file(), app.folder.installed_file()}));
}

TEST_F(Switch, WritesNoCopyNorStateThroughALink) {
    for (const Trap trap : traps) {
        Ready app(service);
        const TempFolder elsewhere;
        const Path victim = elsewhere.write("victime.bin", "précieux");
        for (const SwitchEntry& entry : app.journal.entrees) {
            // Entries without content make no copy, so they have no temporary name to trap.
            if (entry.content) set_trap(trap, maj_tmp_path(app.root / entry.chemin), victim);
        }
        const Path states[] = {app.folder.journal_file(), app.folder.installed_file(), app.folder.previous_file(),
                               app.folder.trial_file(), app.folder.success_file()};
        for (const Path& state : states) {
            // The name that this very process will use for its temporary file, as it ends in its
            // own number.
            set_trap(trap, Path(state).replace_extension(format("tmp{}", own_process_id())), victim);
        }
        must(app.place());
        app.start();
        EXPECT_EQ(app.state(), "new") << trap_name(trap);
        EXPECT_EQ(must(read_text_file(victim)), "précieux") << trap_name(trap);
    }
}

TEST_F(Switch, RefusesAnAlteredCopyBeforeAnyChange) {
    Ready app(service);
    // "twine" is as long as "twice", so only the digest can tell. The copy belongs to the last
    // entry, yet the error names new/c.txt, the first of the two that share it.
    must(write_file(app.folder.staged_copy(*app.journal.entrees.back().content), "twine"));
    EXPECT_EQ(error_of(app.place()), "new/c.txt : copie absente ou altérée");
    EXPECT_EQ(app.state(), "old");
}

TEST_F(Switch, UndoesItselfWhenAFileCannotBePlaced) {
    Ready app(service);
    // new/deep/b.txt is the last entry, so the others have already been placed when this one fails
    // and must all be undone.
    const Path obstacle = app.root.write("new/deep", "a file where a folder must go");
    EXPECT_EQ(app.place().error().code, "chemin");
    // The obstacle is not part of the old release and would spoil the comparison of the files.
    must(remove_file(obstacle));
    EXPECT_EQ(app.state(), "old");
}

TEST_F(Switch, IsRolledBackAtTheFourthStartWithoutAPage) {
    Ready app(service);
    must(app.place());
    // Three starts without a confirmation are allowed; the one inside start() is the fourth and
    // triggers the roll-back.
    for (int start = 1; start <= 3; ++start) EXPECT_TRUE(first_start_trial(app.folder));
    app.start();
    EXPECT_EQ(app.state(), "old");
    EXPECT_EQ(read_state_file(app.folder.failure_file()).value()["raison"],
              "la version 2.0.0 ne s'ouvre pas (4 lancements)");
}

TEST_F(Switch, IsNotUndoneFromAnAlteredJournal) {
    Ready app(service);
    must(app.place());
    // A path that leads out of the folder must stop the undo before it moves anything, so the new
    // files stay.
    app.journal.entrees.front().chemin = "../x";
    must(write_switch_journal(app.folder, app.journal));
    EXPECT_EQ(error_of(roll_back_switch(app.folder, "")), "journal de bascule altéré");
    EXPECT_EQ(app.files(), new_release);
}

TEST_F(Switch, TakesNothingBackThroughALinkAmongTheBackups) {
    if (on_windows) GTEST_SKIP() << "links need a right that a user may lack";
    Ready app(service);
    must(app.place());
    const TempFolder elsewhere;
    // The backups are real and complete but stand elsewhere, so the link is the only reason to
    // refuse them.
    must(rename_file(app.folder.backup_folder(), elsewhere / "ancien"));
    std::filesystem::create_directory_symlink(elsewhere / "ancien", app.folder.backup_folder());
    const ReleaseFiles outside = must(standin::read_release(elsewhere / "ancien"));

    EXPECT_TRUE(error_of(roll_back_switch(app.folder, "")).starts_with("lien refusé dans le dossier de l'app : "));
    EXPECT_EQ(must(standin::read_release(elsewhere / "ancien")), outside);
    // With no backups outside, the comparison above would hold without proving anything.
    EXPECT_FALSE(outside.empty());
}

TEST_F(Switch, LeavesOneWholeVersionWhereverItStops) {
    const auto leave_an_earlier_trial = [](Ready& app) { begin_trial(app.folder, {"0.9.0", "1.0.0"}); };
    // The result is ignored because a mishap may well make it fail; what counts is the state after
    // the next start.
    expect_whole_after_any_mishap(leave_an_earlier_trial, [](Ready& app) { std::ignore = app.place(); });
}

TEST_F(Switch, LeavesTheProgramMissingOnlyBetweenTwoRenames) {
    Ready app(service);
    int changes_without_it = 0;
    app.folder.before_change = [&] {
        // The hook runs before each change, so it counts the changes that begin while the program
        // is absent. Placing it gives one, the rename that brings the copy in; the roll-back must
        // add none.
        changes_without_it += is_file(app.root / "app.exe") ? 0 : 1;
        return IoResult<>();
    };
    must(app.place());
    must(roll_back_switch(app.folder, ""));
    EXPECT_EQ(changes_without_it, 1);
}

TEST_F(Switch, BringsBackAFolderThatAFileReplaced) {
    // "data" was a folder with a.txt in it. It goes to the backups whole, and the plan has no
    // entry of its own for data/a.txt.
    const ReleaseFiles release = {{"app.exe", "the new program"}, {"data", "now a file"}};
    service.offer("2.0.0", release);
    Ready app(service);
    must(app.place());
    EXPECT_EQ(app.files(), release);
    EXPECT_TRUE(roll_back_switch(app.folder, ""));
    EXPECT_EQ(app.state(), "old");
}

TEST_F(Switch, LeavesOneWholeVersionWhereverItsRollBackStops) {
    // Here the switch is complete before the count begins, so the mishaps fall on the roll-back
    // only.
    expect_whole_after_any_mishap([](Ready& app) { must(app.place()); },
                                  [](Ready& app) { std::ignore = roll_back_switch(app.folder, "reason"); });
}

TEST_F(Switch, WaitsForTheApplicationsLock) {
    const Installation app(service);
    const File held = must(app.folder.take_app_lock(0));
    EXPECT_EQ(app.folder.take_app_lock(60).error().code, "occupe");
    // About 300 waits for a limit of 60, so five for each unit, all on the fake clock.
    EXPECT_NEAR(static_cast<double>(app.clock.waits.size()), 300, 1);
}

}  // namespace
}  // namespace brix::update
