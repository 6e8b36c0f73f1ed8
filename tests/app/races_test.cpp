/*
 * Puts running apps, and the `brix` programs they start, into the moments where two writers want
 * the same files: a kill, a stop, a run by hand, an install beside another install or a build. One
 * fixture gives each test a game and a way to start apps on it, and most tests first route a stage
 * through `create_stage`, then build it where they install it. To hold such a moment open, several
 * tests have `strace` delay writes to one named file, wait until that file stands, and act before
 * it is finished. They then expect either a refusal with a given reason or a job that fails, and
 * check that the first writer's files came out whole.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>

#include <csignal>
#endif

#include "marl-base/platform/system.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"
#include "tests/support/tracing.hpp"

namespace marl::test {
namespace {

/// As the system kills a program: the process alone, not the group that it leads.
void kill_process_only([[maybe_unused]] const Process& process) {
#ifndef _WIN32
    ::kill(static_cast<pid_t>(process.id()), SIGKILL);
#endif
}

/// A game, and a library with one stage that has its route.
struct Races : testing::Test {
    // A skip here keeps the test body from running, but the fields below are already set by then,
    // so the plan is read even where the tests are skipped.
    void SetUp() override {
        if (on_windows) GTEST_SKIP() << "the process is killed and traced by Linux means";
        game = must(standin::write_game(standin::describe_game(), home / "game"));
    }

    // Passes no `--bibliotheque`, so the library falls under `home`, where `built` expects it.
    // Each call names the same folder: an app started after another one has ended finds the stages
    // that one left.
    Command start() const {
        // The leak check of a sanitized build refuses to run under a tracer, which one test puts on the app.
        return stagewright_command(
            home.path(), {"--sans-fenetre"},
            {{"ProgramFiles", path_text(game.program_files)}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    }

    // The name "Col" gives the id `col`, on which the paths in `built` and in the requests rest. A
    // failed `ASSERT_EQ` leaves this helper alone, not the test that called it.
    void create_stage(RunningApp& app) const {
        const Json route =
            app.finished_job(app.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}))["travail"]);
        ASSERT_EQ(route["etat"], "fini") << route.pretty_text();
    }

    [[nodiscard]] bool checks(const Path& utoc) const { return run("brix", {"check", path_text(utoc)}).code == 0; }

    TempFolder home;
    standin::InstalledGame game;
    // Fields are set in the order they are declared, so `home` has to stay above this one.
    Path built = home / "Stagewright/speciales/col/construit";
    Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
};

// The first build ends normally, so the second one runs over a complete `construit`. The app is
// killed during that second build, and a new app must then be able to build in the same folder.
TEST_F(Races, ABuildLeftByAKilledAppNeitherGoesOnNorSpoilsTheNextOne) {
    {
        RunningApp app(start());
        create_stage(app);
        ASSERT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
        const Json again = app.post("speciales/col/construire")["travail"];
        // In its longest step, where a brix left alone would go on for seconds before it next writes to the app.
        ASSERT_TRUE(eventually([&] { return app.get("travaux/" + again.text())["etape"]["nom"] == "textures"; }));
        // Whatever the app had started is not killed with it and has to end by itself, which the
        // lock below shows. The wait makes sure that the app is gone before the lock is tried.
        kill_process_only(app.process);
        std::ignore = app.process.wait();
        // The lock is free only once no `brix` holds the build folder. It belongs to this block,
        // so the test has let go of it before the next app builds there.
        File lock = must(File::append(built / ".brix-verrou"));
        EXPECT_TRUE(eventually([&] { return must(lock.try_lock()); }, 2)) << "its brix goes on writing";
    }
    RunningApp app(start());
    const Json build = app.finished_job(app.post("speciales/col/construire")["travail"]);
    EXPECT_EQ(build["etat"], "fini") << build.pretty_text();
    EXPECT_TRUE(checks(built / "brix_s_brixcol_P.utoc"));
}

// Covers both the files that the stopped job was writing and those that an earlier run left, since
// the planted names must be gone too.
TEST_F(Races, ARouteStoppedPartWayLeavesNoTemporaryRaster) {
    RunningApp app(start());
    create_stage(app);
    // As a run killed while it wrote them leaves them.
    const Path route = home / "Stagewright/speciales/col/route";
    for (const char* name : {"terrain.f32.tmp", "ortho.rgb.tmp", "route.json.tmp"})
        must(write_file(route / name, name));

    const Json id = app.post("speciales/col/route")["travail"];
    // The stop has to reach a job that is running: one stopped while still queued might never have
    // touched the folder.
    ASSERT_TRUE(eventually([&] { return app.get("travaux/" + id.text())["etat"] == "en-cours"; }));
    app.post(format("travaux/{}/arreter", id.text()));
    const Json stopped = app.finished_job(id);
    // Had the job ended before the stop came, the check of the folder would say nothing about a
    // stop, so the test ends here.
    ASSERT_EQ(stopped["etat"], "arrete");
    for (const Path& file : must(list_folder(route))) {
        EXPECT_FALSE(path_text(file).ends_with(".tmp")) << file << "\n" << stopped.pretty_text();
    }
}

TEST_F(Races, AJobRefusedWhileAnotherBrixWritesItsFolderLeavesThatBrixAlone) {
    const auto strace = run_process({"strace", {"-V"}});
    if (!strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
    RunningApp app(start());
    create_stage(app);
    const Path stage = home / "Stagewright/speciales/col";
    struct Case {
        std::string_view action;
        std::vector<std::string> by_hand;
        Path temporary;  ///< of what the run by hand writes, which waits there for 2 s
        // Asked once the run by hand has ended. For the route, the stage was made from the 2 km
        // plan and the run by hand uses the 10 km one, so a length above 9000 can only be its
        // result.
        std::function<bool()> whole;
    };
    const Case cases[] = {
        {"construire",
         {"stage", path_text(game.paks), path_text(stage / "route"), path_text(built), "--id", "BrixCol"},
         built / ".brix_s_brixcol_P.ucas.tmp",
         [&] { return checks(built / "brix_s_brixcol_P.utoc"); }},
        {"route",
         {"route", "--plan", path_text(source_file("examples/plan-10km.json")), "--out", path_text(stage / "route")},
         stage / "route/terrain.f32.tmp",
         [&] { return app.get("speciales/col")["route"]["length"].as_f64().value_or(0) > 9000; }},
    };
    for (const Case& test : cases) {
        // `-f` follows threads and children, `-P` narrows the trace to the temporary file, and the
        // injection holds back a first write to it by 1,500,000 microseconds, or 1.5 s. The rest
        // of the run goes on unhindered.
        std::vector<std::string> traced{"-f",
                                        "-o",
                                        "/dev/null",
                                        "-P",
                                        path_text(test.temporary),
                                        "-e",
                                        "trace=write",
                                        "-e",
                                        "inject=write:delay_enter=1500000:when=1",
                                        path_text(program("brix"))};
        // `strace` takes what follows the program's path as that program's own arguments, so these
        // have to come last.
        traced.insert(traced.end(), test.by_hand.begin(), test.by_hand.end());
        // The leak check of a sanitized brix cannot run under a tracer.
        Process by_hand = must(Process::start(
            {"strace", traced, {{"BRIX_USMAP", path_text(game.usmap)}, {"ASAN_OPTIONS", "detect_leaks=0"}}}));
        // The file stands as soon as it is opened, while its first write is held back, so from
        // here on the other run is known to be at work in the folder.
        ASSERT_TRUE(eventually([&] { return is_file(test.temporary); }, 120)) << test.action;
        // The refusal does not come as the status of the request: the job is accepted, then fails,
        // and its journal holds the reason.
        const Json refused = app.finished_job(app.post("speciales/col/" + std::string(test.action))["travail"]);
        EXPECT_EQ(refused["etat"], "echec") << test.action;
        EXPECT_TRUE(refused["journal"].text().contains("un autre brix écrit déjà")) << refused.pretty_text();
        // Has to come before `read_to_end`, which returns only when the run by hand has closed its
        // output and so has renamed or dropped its temporary file.
        EXPECT_TRUE(is_file(test.temporary)) << test.action << ": the other run is still writing it";
        const std::string output = by_hand.output.read_to_end();
        EXPECT_EQ(must(by_hand.wait()), 0) << test.action << "\n" << output << by_hand.errors.read_to_end();
        EXPECT_TRUE(test.whole()) << test.action;
    }
}

// An install holds back a build, which would replace the files being copied, but not a new route,
// which writes elsewhere in the stage.
TEST_F(Races, NoBuildReplacesWhatAnInstallIsCopying) {
    const auto strace = run_process({"strace", {"-V"}});
    if (!strace || strace->code != 0) GTEST_SKIP() << "strace is missing";

    RunningApp app(start());
    create_stage(app);
    ASSERT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");

    // Each write of the copy of the stage's data into ~mods waits 25 ms: some ten seconds for the whole copy.
    const Path mods = must(canonical_path(game.paks)) / "~mods";
    const Path copy = mods / "brix_s_brixcol_P.ucas.brix-tmp";
    // Without a `when`, the delay applies to every write to the copy. The tracer is put on an app
    // that already runs, so making and building the stage above are not slowed.
    Process slower = attach_tracer(app.process.id(), {"-f", "-o", "/dev/null", "-P", path_text(copy), "-e",
                                                      "trace=write", "-e", "inject=write:delay_enter=25000"});

    // Empty until the request has returned; then it holds a reply or the error of a request that
    // got none. It is declared before the thread, so a test that ends early joins the thread
    // before this goes away.
    std::optional<Result<HttpReply, HttpError>> installed;
    std::jthread installing([&] { installed = app.request("jeu/installer", Json::object()); });
    if (!eventually([&] { return is_file(copy); }, 60)) {
        installing.join();
        FAIL() << "no copy under way; the install answered "
               << (installed && *installed ? format("{} {}", (*installed)->status, as_text((*installed)->body))
                                           : std::string("nothing"));
    }

    Json changed = plan;
    changed.set("nom", "Col changé");
    const auto replanned = app.request("speciales/col/plan", Json::object({{"plan", changed}}));
    ASSERT_TRUE(replanned);
    ASSERT_EQ(replanned->status, 201) << as_text(replanned->body);
    EXPECT_EQ(app.finished_job(json(as_text(replanned->body))["travail"])["etat"], "fini");
    // Shows that the new route was made during the install, and that the refusal below is not
    // asked for too late.
    EXPECT_TRUE(is_file(copy)) << "the copy is still under way";
    const auto build = app.request("speciales/col/construire", Json::object());
    ASSERT_TRUE(build);
    EXPECT_EQ(build->status, 409);
    EXPECT_TRUE(as_text(build->body).contains("installation-construction")) << as_text(build->body);

    installing.join();
    slower.kill_tree();
    std::ignore = slower.wait();
    ASSERT_TRUE(installed && *installed);
    EXPECT_EQ((*installed)->status, 200) << as_text((*installed)->body);
    EXPECT_TRUE(checks(mods / "brix_s_brixcol_P.utoc"));
    EXPECT_EQ(app.get("jeu")["conteneurs"][0]["notre"], true);
    // The same request that was refused goes through once the install is over.
    EXPECT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
}

TEST_F(Races, TwoAppsOnOneGameNeverInstallAtOnce) {
    const Path mods = must(canonical_path(game.paks)) / "~mods";
    const Path copy = home / "copie";
    {
        RunningApp app(start());
        create_stage(app);
        ASSERT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
    }
    // Gives the second app a library of its own, copied once the app that built the stage has left
    // its block. What the two then contend for is the game's ~mods, not the stage's folder.
    std::filesystem::copy(home / "Stagewright/speciales", copy, std::filesystem::copy_options::recursive);
    RunningApp first(start());
    Command second_command = start();
    second_command.arguments.insert(second_command.arguments.end(), {"--bibliotheque", path_text(copy)});
    RunningApp second(second_command);

    // Rounds 1, 3 and 5 end with an uninstall, so rounds 0, 2 and 4 start without the installed
    // files and the others install over them. The first app uninstalls after round 1, the second
    // after rounds 3 and 5, so each also removes files that the other may have put there.
    for (int round = 0; round < 6; ++round) {
        std::atomic<int> ready = 0;
        int statuses[2] = {};
        const auto install = [&](RunningApp& app, int& status) {
            // Each thread counts itself in and spins until both have, so the two requests leave
            // nearly together. The counter is made anew each round; left at 2, it would hold
            // nobody back.
            for (++ready; ready < 2;) std::this_thread::yield();
            const auto answer = app.request("jeu/installer", Json::object());
            status = answer ? answer->status : 0;
            if (answer && answer->status != 200) {
                EXPECT_TRUE(as_text(answer->body).contains("installation-en-cours")) << as_text(answer->body);
            }
        };
        {
            // The block ends by joining both threads, and only then are the statuses read.
            const std::jthread one([&] { install(first, statuses[0]); });
            const std::jthread other([&] { install(second, statuses[1]); });
        }
        // Both may succeed when one install ends before the other begins, so a refusal is not
        // required. Two refusals, or a 0 for no answer beside a refusal, would mean that nobody
        // installed.
        EXPECT_TRUE(statuses[0] == 200 || statuses[1] == 200) << round;
        for (const char* base : {"brix_s_brixcol_P", "zz_brix_registry_9999_P"}) {
            EXPECT_TRUE(checks(mods / format("{}.utoc", base))) << round << " " << base;
        }
        const Json state = first.get("jeu");
        EXPECT_EQ(state["installe"]["registre"], true) << round;
        for (const Path& file : must(list_folder(mods))) {
            EXPECT_FALSE(path_text(file).ends_with(".brix-tmp")) << round << " " << file;
        }
        // Every other round from nothing, so that both copy every file.
        if (round % 2 == 1) {
            // Six files: the `.ucas`, `.pak` and `.utoc` of the stage's container and of the
            // registry's.
            EXPECT_EQ((round < 3 ? first : second).post("jeu/desinstaller")["retires"], 6);
        }
    }
}

/// What another app, or an uninstaller, may do to ~mods while an install of the first app is under way: none of them
/// may go on, since the install would put its files there after them. Each gives the status or exit code of its
/// refusal, and what it said.
struct ModsUser {
    std::string_view name;
    // A plain function pointer, so the lambdas in the table can capture nothing and get all they
    // need as arguments.
    std::pair<int, std::string> (*act)(RunningApp& other, const Path& mods, const Path& home);
    int refused;
    std::string_view told;
};

// A request without an answer gives status 0, which matches no expected refusal, so it shows up as
// a failure with its text.
std::pair<int, std::string> posted(RunningApp& app, std::string_view api_path) {
    const auto answer = app.request(api_path, Json::object());
    if (!answer) return {0, "no answer"};
    return {answer->status, std::string(as_text(answer->body))};
}

const ModsUser mods_users[] = {
    {"another app's install",
     [](RunningApp& other, const Path&, const Path&) { return posted(other, "jeu/installer"); }, 409,
     "installation-en-cours"},
    {"another app's uninstall",
     [](RunningApp& other, const Path&, const Path&) { return posted(other, "jeu/desinstaller"); }, 409,
     "installation-en-cours"},
    {"the uninstaller",
     [](RunningApp&, const Path& mods, const Path& home) {
         // Runs as a process of its own that knows the game only by the path of ~mods. Of the
         // command made for `c` it takes the environment alone, so it shares no data folder with
         // either app.
         const Finished removal = run("stagewright", {"--retirer-du-jeu", "--mods", path_text(mods)},
                                      stagewright_command(home / "c", {}).environment);
         return std::pair(removal.code, removal.errors);
     },
     1, "erreur : installation en cours\n"},
};

TEST_F(Races, NothingChangesModsWhileAnotherAppInstallsThereFromItsFirstStep) {
    const auto strace = run_process({"strace", {"-V"}});
    if (!strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
    const Path mods = must(canonical_path(game.paks)) / "~mods";
    const Path library = home / "Stagewright/speciales";
    RunningApp first(start());
    create_stage(first);
    ASSERT_EQ(first.finished_job(first.post("speciales/col/construire")["travail"])["etat"], "fini");
    // Shares the first app's library but keeps its data elsewhere. Only the first app is traced,
    // so this one answers at full speed while the other's install is held.
    RunningApp second(stagewright_command(home / "b", {"--sans-fenetre", "--bibliotheque", path_text(library)},
                                          {{"ProgramFiles", path_text(game.program_files)}}));
    // The install's list of stages, which it writes before anything goes into ~mods, takes seconds to write.
    const Path list = library / ".jeu/speciales.json.tmp";
    Process slower = attach_tracer(first.process.id(), {"-f", "-o", "/dev/null", "-P", path_text(list), "-e",
                                                        "trace=write", "-e", "inject=write:delay_enter=1500000"});
    // The case without another mod has to come first: nothing here removes `Autre_P.pak` once it
    // is written. With three users in each case, six installs are held up in all.
    for (const bool other_mods : {false, true}) {
        for (const ModsUser& user : mods_users) {
            const std::string which = format("{}, {}", user.name, other_mods ? "beside another mod" : "no ~mods");
            if (other_mods) {
                must(create_folders(mods));
                must(write_file(mods / "Autre_P.pak", "pak"));
            }
            std::optional<Result<HttpReply, HttpError>> installed;
            std::jthread installing([&] { installed = first.request("jeu/installer", Json::object()); });
            // The list is written before anything goes into ~mods, so the user below must be
            // refused although no file of the install stands there yet.
            ASSERT_TRUE(eventually([&] { return is_file(list); }, 30)) << which;
            const auto [status, told] = user.act(second, mods, home.path());
            EXPECT_EQ(status, user.refused) << which << ": " << told;
            EXPECT_THAT(told, testing::HasSubstr(std::string(user.told))) << which;
            installing.join();
            ASSERT_TRUE(installed && *installed) << which;
            EXPECT_EQ((*installed)->status, 200) << which << ": " << as_text((*installed)->body);
            EXPECT_TRUE(checks(mods / "brix_s_brixcol_P.utoc")) << which;
            // Clears the way for the next user. The count stays 6 beside another mod, whose file
            // is neither ours nor removed.
            EXPECT_EQ(first.post("jeu/desinstaller")["retires"], 6) << which;
        }
    }
    slower.kill_tree();
    std::ignore = slower.wait();
}

#ifndef _WIN32
// Opening a FIFO to read waits until someone opens it to write, and nobody does here. An install
// that opened it like a plain file would never answer, and whatever it holds would stay held.
TEST_F(Races, AFileThatNeverAnswersInModsHoldsNothingBackForEver) {
    RunningApp app(start());
    create_stage(app);
    ASSERT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
    const Path mods = must(canonical_path(game.paks)) / "~mods";
    must(create_folders(mods));
    // Another mod's container, as a reader sees it: a table of contents, which is a FIFO, beside its data.
    const Path fifo = mods / "Evil_P.utoc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    must(write_file(mods / "Evil_P.ucas", "data"));

    std::optional<Result<HttpReply, HttpError>> installed;
    std::jthread installing([&] { installed = app.request("jeu/installer", Json::object()); });
    if (!eventually([&] { return installed.has_value(); }, 60)) {
        // Lets whatever waits on the FIFO go on, so that the test can end.
        for (int i = 0; i < 10 && !installed; ++i) std::ignore = File::append(fifo);
        installing.join();
        FAIL() << "the install waits on the FIFO";
    }
    installing.join();
    ASSERT_TRUE(installed && *installed);
    // The install may succeed or be refused for the odd file; what counts is that it answers, and
    // not with a conflict.
    EXPECT_NE((*installed)->status, 409) << as_text((*installed)->body);
    // Nothing is held back afterwards.
    const auto uninstalled = app.request("jeu/desinstaller", Json::object());
    ASSERT_TRUE(uninstalled);
    EXPECT_EQ(uninstalled->status, 200) << as_text(uninstalled->body);
    must(remove_file(fifo));
    // With the FIFO gone, a full install and a build must both go through, which neither would if
    // the earlier install had left its hold on ~mods or on the stage.
    EXPECT_EQ(app.post("jeu/installer")["speciales"], 1);
    EXPECT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
}
#endif

}  // namespace
}  // namespace marl::test
