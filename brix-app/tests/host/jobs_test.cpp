#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>

#include "brix-app/host/journal.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/mounts.hpp"

namespace brix::app {
namespace {

struct Jobs : testing::Test, TestApp {
    uint32_t enqueue(std::vector<std::string> words) const {
        return app.job_table->enqueue_job({.command_args = std::move(words)}).value();
    }
    Json state_of(uint32_t id) const { return get(format("travaux/{}", id)).body["etat"]; }
};

TEST_F(Jobs, EndAsTheirProcessDoesWithAllItsLines) {
    const Path printed =
        folder.write("out", "  a \r\n\n \n\xFF\n" + std::string(5000, 'x') + "\nétape 3/8 tuiles (1 s)\nend");
    const Json job = finished_job(enqueue({"cat", path_text(printed), "exit", "7"}));
    EXPECT_EQ(job["etat"], "echec");
    EXPECT_EQ(job["code"], 7);
    EXPECT_EQ(job["etape"], json(R"({"n":3,"de":8,"nom":"tuiles"})"));
    EXPECT_EQ(job["journal"], Json::array({format("$ brix cat {} exit 7", path_text(printed)), "  a", "\uFFFD",
                                           std::string(2000, 'x'), "étape 3/8 tuiles (1 s)", "end"}));

    std::string lines;
    for (int i = 1; i <= 4500; ++i) lines += format("{}\n", i);
    const Json talkative = finished_job(enqueue({"cat", path_text(folder.write("out", lines))}));
    EXPECT_EQ(talkative["etat"], "fini");
    EXPECT_EQ(talkative["lignes"], 4000);
    EXPECT_EQ(talkative["journal"][0], "501");
}

TEST_F(Jobs, RunInOrderAndStopWithTheirWholeTree) {
    const uint32_t running = enqueue({"child", "hold", path_text(folder / "lock")});
    const uint32_t waiting = enqueue({});
    const uint32_t last = enqueue({});
    ASSERT_TRUE(eventually([&] { return is_file(folder / "lock.held"); }));
    EXPECT_EQ(state_of(running), "en-cours");
    EXPECT_EQ(state_of(last), "attente");

    EXPECT_EQ(post(format("travaux/{}/arreter", waiting)).outcome(), "200");
    EXPECT_EQ(post(format("travaux/{}/arreter", waiting)).outcome(), "409 rien-a-arreter");
    EXPECT_EQ(post(format("travaux/{}/arreter", running)).outcome(), "200");
    EXPECT_EQ(finished_job(last)["etat"], "fini");
    EXPECT_EQ(state_of(running), "arrete");
    EXPECT_TRUE(finished_job(waiting)["debut"].is_null());
    EXPECT_TRUE(eventually([&] { return must(must(File::append(folder / "lock")).try_lock()); }));
}

TEST_F(Jobs, ThatAreStoppedOrFailLeaveNoTemporaryFileUnlessAnotherHoldsTheFolder) {
    const Path out = folder / "out";
    const FileSet set{"x", {{"x.utoc", ".x.utoc.tmp"}, {"x.ucas", ".x.ucas.tmp"}}, {"x.utoc"}};
    const Path lock = out / to_path(brix_lock_name);
    const auto holder = [&] {
        must(remove_file_if_present(with_suffix(lock, ".held")));
        return must(Process::start({program("puppet"), {"hold", path_text(lock)}}));
    };
    struct Case {
        std::string_view name;
        std::vector<std::string> words;
        bool held_by_another = false;
        bool kept = false;
    };
    const Case cases[] = {
        {"failed", {"exit", "1"}},
        {"stopped", {"hold", path_text(folder / "lock")}},
        {"a success moved its files into place: nothing is touched", {"write", path_text(out / "x.utoc")}, false, true},
        {"refused, as a brix is refused while another writes the folder", {"exit", "1"}, true, true},
    };
    for (const Case& test : cases) {
        const Path left = out / ".x.ucas.tmp";
        folder.write("out/.x.ucas.tmp", "hundreds of megabytes");
        std::optional<Process> other;
        if (test.held_by_another) {
            other = holder();
            ASSERT_TRUE(eventually([&] { return is_file(with_suffix(lock, ".held")); }));
        }
        const uint32_t id =
            app.job_table->enqueue_job({.command_args = test.words, .output = JobOutput{out, set}}).value();
        if (!test.words.empty() && test.words[0] == "hold") {
            ASSERT_TRUE(eventually([&] { return is_file(folder / "lock.held"); }));
            app.job_table->stop_job(id);
        }
        finished_job(id);
        EXPECT_EQ(is_file(left), test.kept) << test.name;
        if (other) other->kill_tree();
    }
}

#ifndef _WIN32  // Wine follows its host's links as plain folders
/// A link put at a job's output folder, or at the stage folder around it, after the job was queued: its `brix` is not
/// started, and what stands behind a link that came during its run is not cleared.
TEST_F(Jobs, WriteNothingThroughALinkPutAtTheirFolderMeanwhile) {
    const FileSet set{"x", {{"x.utoc", ".x.utoc.tmp"}, {"x.ucas", ".x.ucas.tmp"}}, {"x.utoc"}};
    const auto linked = [&](const Path& path) {
        must(create_folders(folder / "elsewhere"));
        std::filesystem::create_symlink(folder / "elsewhere", path);
    };
    for (const std::string_view link : {"a", "a/construit"}) {
        must(remove_tree(folder / "a"));
        must(remove_tree(folder / "elsewhere"));
        must(create_folders((folder / link).parent_path()));
        linked(folder / link);
        const Json job = finished_job(
            app.job_table
                ->enqueue_job({.command_args = {"say", "ran"}, .output = JobOutput{folder / "a/construit", set}})
                .value());
        EXPECT_EQ(job["etat"], "echec") << link;
        EXPECT_EQ(job["journal"][1],
                  format("lancement impossible : {} : un lien, pas un dossier", path_text(folder / link)));
    }

    must(remove_tree(folder / "a"));
    must(remove_tree(folder / "elsewhere"));
    must(create_folders(folder / "a/construit"));
    const uint32_t id = app.job_table
                            ->enqueue_job({.command_args = {"hold", path_text(folder / "lock")},
                                           .output = JobOutput{folder / "a/construit", set}})
                            .value();
    ASSERT_TRUE(eventually([&] { return is_file(folder / "lock.held"); }));
    must(rename_file(folder / "a/construit", folder / "moved"));
    linked(folder / "a/construit");
    const Path behind = folder.write("elsewhere/.x.ucas.tmp", "not this run's");
    app.job_table->stop_job(id);
    EXPECT_EQ(finished_job(id)["etat"], "arrete");
    EXPECT_TRUE(is_file(behind));
}

/// A job's output folder that did not stand when it was queued, such as a stage's first `route` or `construit`: a link
/// that another program puts at its name before `brix` would make it takes nothing of the run. (The folder that the app
/// made for it is moved away first.)
TEST_F(Jobs, WriteNothingThroughALinkPutAtTheirFolderBeforeItIsMade) {
    const FileSet set{"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}};
    const Path out = folder / "a/construit";
    const Path elsewhere = folder / "elsewhere";
    for (const bool linked : {false, true}) {
        for (const char* name : {"a", "elsewhere", "moved", "go"}) must(remove_tree(folder / name));
        must(create_folders(folder / "a"));
        must(create_folders(elsewhere));
        const Path go = folder / "go";
        const uint32_t id = app.job_table
                                ->enqueue_job({.command_args = {"await", path_text(go), "fill", path_text(out)},
                                               .output = JobOutput{.folder = out, .set = set, .argument = 3}})
                                .value();
        ASSERT_TRUE(eventually([&] { return state_of(id) == "en-cours"; }));
        if (linked) {
            if (link_info(out)) must(rename_file(out, folder / "moved"));
            std::filesystem::create_directory_symlink(elsewhere, out);
        }
        must(write_file(go, std::string()));
        const Json job = finished_job(id);
        EXPECT_TRUE(must(list_folder(elsewhere)).empty()) << linked;
        if (linked) {
            EXPECT_EQ(job["etat"], "echec");
            EXPECT_EQ(job["journal"][job["journal"].size() - 1], path_text(out) + " : un lien, pas un dossier");
        } else {
            EXPECT_EQ(job["etat"], "fini");
            EXPECT_TRUE(is_file(out / "x.utoc"));
        }
    }
}

/// A folder of the game mounted at a job's output folder's name after its look at the names, as the folder is about to
/// be made for `brix`: judged again once held, `brix` is not started, and nothing is written among the game's files.
TEST_F(Jobs, StartNoBrixInAFolderOfTheGameMountedWhereTheirFolderIsMade) {
    const Path paks = *app.game.paks_dir;
    const Path out = folder / "a/route";
    must(create_folders(folder / "a"));
    std::optional<test::BindMount> mount;
    std::string why_not;
    marl::arm_file_faults({.before = [&](uint64_t) {
        if (mount || link_info(out)) return;
        std::filesystem::create_directory(out);
        mount = test::BindMount::make(paks, out, why_not);
    }});
    const Json job = finished_job(
        app.job_table
            ->enqueue_job({.command_args = {"fill", path_text(out)},
                           .output = JobOutput{.folder = out, .set = {}, .game_paks = paks, .argument = 1}})
            .value());
    marl::disarm_file_faults();
    if (!mount) GTEST_SKIP() << "no bind mount here: " << why_not;
    EXPECT_EQ(job["etat"], "echec");
    EXPECT_EQ(job["journal"][1], format("lancement impossible : {} est dans le dossier du jeu", path_text(out)));
    EXPECT_FALSE(link_info(paks / "x.utoc"));
}

/// A job's folders swapped while its `brix` runs, after it found them where the job was given them: what it wrote may
/// lie behind a link or in the folder moved away, so the job fails, naming what stands there now.
TEST_F(Jobs, FailWhenTheirFolderIsNoLongerTheOneTheyStartedIn) {
    const FileSet set{"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}};
    const Path out = folder / "a/construit";
    struct Case {
        std::string_view swapped;  ///< for a link to a folder elsewhere, or for another folder when `linked` is false
        bool linked;
        std::string said;
    };
    const Case cases[] = {
        {"", false, ""},
        {"a/construit", true, path_text(out) + " : un lien, pas un dossier"},
        {"a", true, path_text(folder / "a") + " : un lien, pas un dossier"},
        {"a/construit", false, path_text(out) + " : déplacé pendant le travail"},
        {"a", false, path_text(folder / "a") + " : déplacé pendant le travail"},
    };
    for (const Case& test : cases) {
        for (const char* name : {"a", "elsewhere", "moved", "go"}) must(remove_tree(folder / name));
        must(create_folders(out));
        must(create_folders(folder / "elsewhere/construit"));
        const Path go = folder / "go";
        const uint32_t id =
            app.job_table
                ->enqueue_job({.command_args = {"await", path_text(go), "write", path_text(out / "x.utoc")},
                               .output = JobOutput{out, set}})
                .value();
        ASSERT_TRUE(eventually([&] { return state_of(id) == "en-cours"; }));
        if (!test.swapped.empty()) {
            const Path swapped = folder.path() / to_path(test.swapped);
            must(rename_file(swapped, folder / "moved"));
            if (test.linked) {
                std::filesystem::create_directory_symlink(folder / "elsewhere", swapped);
            } else {
                must(create_folders(swapped / (test.swapped == "a" ? "construit" : "")));
            }
        }
        must(write_file(go, std::string()));
        const Json job = finished_job(id);
        EXPECT_EQ(job["etat"], test.said.empty() ? "fini" : "echec") << test.said;
        if (!test.said.empty()) {
            EXPECT_EQ(job["journal"][job["journal"].size() - 1], test.said);
        }
    }
}

/// A job's folder swapped while its `brix` writes, and put back before it ends: its name shows the folder it started
/// in, but the set that `brix` wrote is not there. Nor is it when `brix` ends well having written nothing.
TEST_F(Jobs, FailWhenTheirSetWasNotWrittenInTheFolderTheyStartedIn) {
    const FileSet set{"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}};
    const Path out = folder / "a/construit";
    struct Case {
        std::string_view swapped;  ///< moved away and a link put there while it writes, then put back; or nothing
        bool writes = true;
        std::string said;
    };
    const Case cases[] = {
        {"", true, ""},
        {"", false, path_text(out) + " : déplacé pendant le travail"},
        {"a/construit", true, path_text(out) + " : déplacé pendant le travail"},
        {"a", true, path_text(out) + " : déplacé pendant le travail"},
    };
    for (const Case& test : cases) {
        for (const char* name : {"a", "elsewhere", "moved", "go", "back"}) must(remove_tree(folder / name));
        must(create_folders(out));
        folder.write("a/construit/x.utoc", "earlier");
        must(create_folders(folder / "elsewhere/construit"));
        const Path go = folder / "go";
        const Path back = folder / "back";
        std::vector<std::string> words{"await", path_text(go), "await", path_text(back)};
        if (test.writes) words.insert(words.begin() + 2, {"write", path_text(out / "x.utoc")});
        const uint32_t id = app.job_table->enqueue_job({.command_args = words, .output = JobOutput{out, set}}).value();
        ASSERT_TRUE(eventually([&] { return state_of(id) == "en-cours"; }));
        const Path swapped = folder.path() / to_path(test.swapped);
        if (!test.swapped.empty()) {
            must(rename_file(swapped, folder / "moved"));
            std::filesystem::create_directory_symlink(folder / "elsewhere", swapped);
        }
        must(write_file(go, std::string()));
        if (!test.swapped.empty()) {
            const Path behind =
                test.swapped == "a" ? folder / "elsewhere/construit/x.utoc" : folder / "elsewhere/x.utoc";
            ASSERT_TRUE(eventually([&] { return is_file(behind); }));
            must(remove_file(swapped));
            must(rename_file(folder / "moved", swapped));
        }
        must(write_file(back, std::string()));
        const Json job = finished_job(id);
        EXPECT_EQ(job["etat"], test.said.empty() ? "fini" : "echec") << test.said;
        if (!test.said.empty()) {
            EXPECT_EQ(job["journal"][job["journal"].size() - 1], test.said);
        }
    }
}
#endif

#ifdef _WIN32
/// There, the folders a job checked cannot be moved away while its `brix` runs, so its name leads to them.
TEST_F(Jobs, KeepTheirFoldersFromBeingMovedWhileTheyRun) {
    const Path out = folder / "a/construit";
    must(create_folders(out));
    const Path go = folder / "go";
    const uint32_t id = app.job_table
                            ->enqueue_job({.command_args = {"await", path_text(go), "write", path_text(out / "x.utoc")},
                                           .output = JobOutput{out, {"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}}}})
                            .value();
    ASSERT_TRUE(eventually([&] { return state_of(id) == "en-cours"; }));
    EXPECT_FALSE(rename_file(out, folder / "moved"));
    must(write_file(go, std::string()));
    EXPECT_EQ(finished_job(id)["etat"], "fini");
    EXPECT_TRUE(rename_file(out, folder / "moved"));
}

/// There, the output folder that a job's `brix` would make where none stood is made and held by the app before `brix`
/// starts, as one that stood is: it cannot be moved away while `brix` runs, so no link can take its name.
TEST_F(Jobs, MakeAndHoldTheirFolderWhereNoneStood) {
    const Path out = folder / "a/construit";
    must(create_folders(folder / "a"));
    const Path go = folder / "go";
    const uint32_t id = app.job_table
                            ->enqueue_job({.command_args = {"await", path_text(go), "fill", path_text(out)},
                                           .output = JobOutput{.folder = out,
                                                               .set = {"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}},
                                                               .argument = 3}})
                            .value();
    ASSERT_TRUE(eventually([&] { return state_of(id) == "en-cours"; }));
    EXPECT_TRUE(is_folder(out));
    EXPECT_FALSE(rename_file(out, folder / "moved"));
    must(write_file(go, std::string()));
    EXPECT_EQ(finished_job(id)["etat"], "fini");
    EXPECT_TRUE(is_file(out / "x.utoc"));
}
#endif

/// A job that fails, is stopped or is not started leaves no output folder where none stood: neither the one made for
/// its `brix` nor the lock file of a `brix` cut short in it. What a run wrote there stays.
TEST_F(Jobs, ThatFailLeaveNoOutputFolderWhereNoneStood) {
    const FileSet set{"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}};
    const Path out = folder / "a/route";
    const std::string named = path_text(out);
    const auto failed = static_cast<uint32_t>(finished_job(enqueue({"exit", "1"}))["id"].as_u64().value());
    struct Case {
        std::string_view name;
        std::vector<std::string> words;
        bool absent_program = false;
        bool stopped = false;
        std::optional<uint32_t> waits_for;
        bool kept = false;
    };
    const Case cases[] = {
        {"failed", {"say", named, "exit", "1"}},
        {"killed, leaving its lock file", {"write", path_text(out / to_path(brix_lock_name)), "exit", "9"}},
        {"stopped", {"say", named, "hold", path_text(folder / "lock")}, false, true},
        {"not startable", {"say", named}, true},
        {"behind a route that failed", {"say", named}, false, false, failed},
        {"failed, having written", {"fill", named, "exit", "1"}, false, false, std::nullopt, true},
    };
    JobTable absent("absent", {});
    for (const Case& test : cases) {
        must(remove_tree(folder / "a"));
        must(remove_file_if_present(folder / "lock.held"));
        must(create_folders(folder / "a"));
        JobTable& table = test.absent_program ? absent : *app.job_table;
        const uint32_t id = table
                                .enqueue_job({.command_args = test.words,
                                              .waits_for = test.waits_for,
                                              .output = JobOutput{.folder = out, .set = set, .argument = 1}})
                                .value();
        if (test.stopped) {
            ASSERT_TRUE(eventually([&] { return is_file(folder / "lock.held"); }));
            table.stop_job(id);
        }
        ASSERT_TRUE(eventually([&] { return !table.get_job(id).value()["fin"].is_null(); }));
        const Json job = table.get_job(id).value();
        EXPECT_NE(job["etat"], "fini") << test.name;
        if (test.waits_for) {
            EXPECT_EQ(job["journal"][1], "lancement impossible : la route n'est pas encore tirée");
        }
        EXPECT_EQ(is_file(out / "x.utoc"), test.kept) << test.name;
        EXPECT_EQ(link_info(out).has_value(), test.kept) << test.name;
    }
}

/// A look at the disk for a job that takes its time, as on a mount that hangs, holds up no request that lists the jobs.
TEST_F(Jobs, AreListedWhileTheirFoldersAreSlowToMakeOrTakeAway) {
    struct Case {
        std::string_view name;
        std::vector<std::string> words;
        uint64_t slow_from;  ///< the first file operation that waits
    };
    const Case cases[] = {
        {"its folder made before its brix starts", {}, 1},
        {"its folder taken away after its brix failed", {"exit", "1"}, 2},
    };
    for (const Case& test : cases) {
        must(remove_tree(folder / "a"));
        must(create_folders(folder / "a"));
        // Shared with the job's thread, which may still wait there when a failed assertion ends the test.
        struct Gate {
            std::mutex mutex;
            std::condition_variable changed;
            bool waiting = false;
            bool released = false;

            void release() {
                {
                    const std::lock_guard lock(mutex);
                    released = true;
                }
                changed.notify_all();
            }
        };
        const auto gate = std::make_shared<Gate>();
        arm_file_faults({.before = [gate, slow_from = test.slow_from](uint64_t operation) {
            if (operation < slow_from) return;
            std::unique_lock lock(gate->mutex);
            gate->waiting = true;
            gate->changed.notify_all();
            gate->changed.wait(lock, [&] { return gate->released; });
        }});
        // However the case ends, no operation waits any longer, so that the job ends.
        const struct Release {
            std::shared_ptr<Gate> gate;
            ~Release() {
                disarm_file_faults();
                gate->release();
            }
        } release{gate};
        const uint32_t id =
            app.job_table
                ->enqueue_job({.command_args = test.words,
                               .output = JobOutput{folder / "a/route", {"x", {{"x.utoc", ".x.utoc.tmp"}}, {"x.utoc"}}}})
                .value();
        {
            std::unique_lock lock(gate->mutex);
            ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(60), [&] { return gate->waiting; }))
                << test.name;
        }
        auto listed = std::async(std::launch::async, [&] { return get("travaux").status; });
        EXPECT_EQ(listed.wait_for(std::chrono::seconds(2)), std::future_status::ready) << test.name;
        gate->release();
        EXPECT_EQ(listed.get(), 200) << test.name;
        EXPECT_FALSE(finished_job(id)["fin"].is_null()) << test.name;
    }
}

TEST_F(Jobs, ThatWaitForARouteRunOnlyAfterItsSuccess) {
    const uint32_t done = enqueue({});
    finished_job(done);
    const uint32_t blocker = block_jobs();
    const auto behind = [&](uint32_t route) { return app.job_table->enqueue_job({.waits_for = route}).value(); };
    const uint32_t after_failure = behind(enqueue({"exit", "1"}));
    const uint32_t after_stop = behind(blocker);
    const uint32_t after_success = behind(enqueue({}));
    const uint32_t after_earlier_success = behind(done);
    app.job_table->stop_job(blocker);

    EXPECT_EQ(finished_job(after_earlier_success)["etat"], "fini");
    EXPECT_EQ(state_of(after_success), "fini");
    EXPECT_EQ(state_of(after_stop), "echec");
    const Json refused = finished_job(after_failure);
    EXPECT_EQ(refused["journal"][1], "lancement impossible : la route n'est pas encore tirée");
    EXPECT_TRUE(refused["code"].is_null());
}

TEST_F(Jobs, AreWrappedOnRequestAndSurviveAMissingProgram) {
    app.job_table = std::make_shared<JobTable>("absent", std::vector<std::string>{path_text(program("puppet")), "say"});
    const Json wrapped = finished_job(
        app.job_table->enqueue_job({.command_args = {"env", "V"}, .env_pairs = {{"V", "1"}}, .wrapped = true}).value());
    EXPECT_EQ(wrapped["journal"], Json::array({"$ brix env V", "absent", "1"}));
    const Json direct = finished_job(enqueue({}));
    EXPECT_EQ(direct["etat"], "echec");
    EXPECT_TRUE(direct["journal"][1].as_string()->starts_with("lancement impossible : "));
}

TEST_F(Jobs, KeepOnlyTheLatestFiftyFinished) {
    const uint32_t running = block_jobs();
    for (int i = 0; i < 60; ++i) app.job_table->stop_job(enqueue({}));
    const uint32_t newest = enqueue({});
    const Json list = get("travaux").body;
    ASSERT_EQ(list.size(), 52U);
    EXPECT_EQ(list[0]["id"], newest);
    EXPECT_EQ(list[51]["id"], running);
}

TEST(JobProgress, SkipsLinesThatOnlyLookLikeSteps) {
    const Journal journal = {"étape 2/8 hote",
                             "étape 0/8 sol",
                             "étape 9/8 sol",
                             "étape 1/51 sol",
                             "étape 1/8 Sol",
                             "étape 1/8 s0l",
                             "étape 1/8",
                             " étape 1/8 sol",
                             "étape 1/8 ",
                             "étape 1/8/2 sol",
                             "étape 1/8 " + std::string(21, 'a')};
    EXPECT_EQ(job_progress(journal).value().nom, "hote");
}

}  // namespace
}  // namespace brix::app
