#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "marl-base/file_set.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"
#include "tests/support/sweep.hpp"
#include "tests/support/tracing.hpp"

// Stagewright killed at each change that its jobs and its own handlers make to the library, then started again: what
// the restarted app shows and keeps must be the earlier state whole or the new one whole.

namespace marl::test {
namespace {

/// A hash of each file of a set, by name.
using Hashes = FileHashes;

/// What a writer leaves only until its set is whole: temporary files and a switch's journal.
std::vector<std::string> unfinished_names(const Hashes& files) {
    std::vector<std::string> names;
    for (const auto& [name, hash] : files) {
        if (name.ends_with(".tmp") || name.ends_with(".bascule")) names.push_back(name);
    }
    return names;
}

/// The set's files of a folder, without its lock, which stays there.
Hashes set_in(const Path& folder) {
    Hashes files = folder_hashes(folder);
    files.erase(".brix-verrou");
    return files;
}

void replace_folder(const Path& folder, const Path& with) {
    must(remove_tree(folder));
    std::filesystem::copy(with, folder, std::filesystem::copy_options::recursive);
}

/// A copy of the library `from` at `to`, but for the folder `within` it, whose files are second names of those of
/// `earlier`: the writers of a folder under sweep only ever rename over them or remove them, and every point starts at
/// once. A folder's lock is a file of its own.
void copy_library(const Path& from, const Path& to, const Path& within, const Path& earlier) {
    must(remove_tree(to));
    must(create_folders(to));
    for (auto entry = std::filesystem::recursive_directory_iterator(from); entry != decltype(entry)(); ++entry) {
        const Path relative = entry->path().lexically_relative(from);
        if (relative == within) {
            entry.disable_recursion_pending();
        } else if (entry->is_directory()) {
            must(create_folders(to / relative));
        } else {
            std::filesystem::copy(entry->path(), to / relative);
        }
    }
    must(create_folders(to / within));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(earlier)) {
        const Path at = to / within / entry.path().lexically_relative(earlier);
        if (entry.is_directory()) {
            must(create_folders(at));
        } else if (entry.path().filename() == ".brix-verrou") {
            std::filesystem::copy_file(entry.path(), at);
        } else {
            give_second_name(entry.path(), at);
        }
    }
}

/// As the system kills a program: the process alone, not the group that it leads.
void kill_process(uint64_t id) { ::kill(static_cast<pid_t>(id), SIGKILL); }

/// Whether the process has closed its files: gone, or a zombie.
bool has_ended(uint64_t id) {
    // The system gives the size of the file as 0, which the readers of files take at its word.
    std::ifstream file(format("/proc/{}/stat", id));
    const std::string status{std::istreambuf_iterator<char>(file), {}};
    const size_t name_end = status.rfind(')');
    return name_end == std::string::npos || status.substr(name_end + 2, 1) == "Z";
}

/// The parent of a process, as the system tells it: "PPid:\t1234".
std::optional<uint64_t> parent_of(uint64_t id) {
    std::ifstream file(format("/proc/{}/status", id));
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("PPid:")) return parse_u64(trim(std::string_view(line).substr(5)));
    }
    return std::nullopt;
}

/// The thread that the tracer stopped, as its log tells it: "1234 --- stopped by SIGSTOP ---".
std::optional<uint64_t> stopped_thread(const Path& log) {
    const std::string text = read_text_file(log).value_or("");
    const size_t at = text.find(" --- stopped by SIGSTOP ---");
    if (at == std::string::npos) return std::nullopt;
    const size_t line = text.rfind('\n', at) + 1;                            // 0 on the first line
    return parse_u64(trim(std::string_view(text).substr(line, at - line)));  // padded to the widest id
}

/// An app's home with a game of its own, into which a sweep copies its library: a sweep kills a few apps at once, each
/// in a place of its own.
struct Place {
    [[nodiscard]] Command start(Environment environment = {}) const {
        environment.insert(environment.end(),
                           {{"ProgramFiles", path_text(game.program_files)}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        return stagewright_command(home.path(), {"--sans-fenetre"}, environment);
    }

    /// Starts `action` of the stage under a tracer that stops the `brix` of its job after its `point`th call of
    /// `call`, then kills the app as the system would, and the stopped `brix`. False when the job ended first.
    bool killed_during(std::string_view action, std::string_view call, int point) const {
        return traced_job(action, call, point, nullptr);
    }

    /// The log of `action` traced on `calls`, parted by commas, to its end.
    std::string traced_to_end(std::string_view action, std::string_view calls) const {
        std::string log;
        EXPECT_FALSE(traced_job(action, calls, std::nullopt, &log)) << action << ": stopped with no stop asked";
        return log;
    }

    /// Runs `action` with its calls of `calls` traced, and stopped at the `stop_at`th as `killed_during` says; the
    /// tracer's log goes to `log_text` when it is given.
    bool traced_job(std::string_view action, std::string_view calls, std::optional<int> stop_at,
                    std::string* log_text) const {
        const std::string call(calls);
        const int point = stop_at.value_or(0);
        // A build's brix runs under the words of BRIX_JOB_WRAP, which trace it alone: a tracer of the whole app holds
        // the app's threads. The words part at spaces, which the test's folder holds: its log has a folder of its own.
        const bool wrapped = action == "construire";
        const Path log = (wrapped ? wrapped_logs.path() : home.path()) / "trace.log";
        std::ignore = remove_file_if_present(log);
        std::vector<std::string> tracing{"-f", "-o", path_text(log), "-e", format("trace={}", call)};
        if (stop_at) tracing.insert(tracing.end(), {"-e", format("inject={}:signal=STOP:when={}", call, point)});
        RunningApp app(wrapped ? start({{"BRIX_JOB_WRAP", "strace " + join(tracing, " ")}}) : start());
        std::optional<Process> tracer;
        if (!wrapped) {
            tracer = attach_tracer(app.process.id(), tracing);
        }
        // The app's own thread may be the one stopped, before it answers.
        std::optional<Result<HttpReply, HttpError>> posted;
        std::jthread poster([&] { posted = app.request(format("speciales/col/{}", action), Json::object()); });
        std::optional<uint64_t> stopped;
        Json job;
        const bool came = eventually(
            [&] {
                if ((stopped = stopped_thread(log))) return true;
                if (!posted) return false;
                if (job.is_null()) job = app.get("travaux/" + json(as_text(must(*posted).body))["travail"].text());
                return !(job = app.get("travaux/" + job["id"].text()))["fin"].is_null();
            },
            600);
        const auto end_tracer = [&] {
            if (tracer) tracer->kill_tree();
            if (tracer) std::ignore = tracer->wait();
            if (log_text) *log_text = read_text_file(log).value_or("");
            std::ignore = remove_file_if_present(log);
        };
        if (!stopped) {
            EXPECT_TRUE(came) << action << " " << call << " " << point << ": neither stopped nor ended";
            EXPECT_EQ(job["etat"], "fini") << action << " " << call << " " << point;
            end_tracer();
            return false;
        }
        // The wrapping tracer is the stopped brix's parent.
        const std::optional<uint64_t> wrapper = wrapped ? parent_of(*stopped) : std::nullopt;
        kill_process(app.process.id());
        std::ignore = app.process.wait();
        kill_process(*stopped);
        poster.join();
        end_tracer();
        if (wrapper) kill_process(*wrapper);
        // Its lock goes with it, and a start before that would take its folder for another writer's.
        EXPECT_TRUE(eventually([&] { return has_ended(*stopped); }));
        return true;
    }

    TempFolder home;
    TempFolder wrapped_logs{"brix-kills-"};
    standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
};

/// What the restarted app of a place must say of the stage, whose folder under sweep is `folder`.
using StatusCheck = std::function<void(RunningApp& app, const Path& folder, const std::string& name)>;

struct JobKills : testing::Test {
    void SetUp() override {
        if (on_windows) GTEST_SKIP() << "the process is killed and traced by Linux means";
        const auto strace = run_process({"strace", {"-V"}});
        if (!strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
    }

    /// Makes `at` the app's home, with a game of its own.
    void install_game(const Path& at) {
        base = at;
        game = must(standin::write_game(standin::describe_game(), at / "game"));
    }

    [[nodiscard]] Command start(Environment environment = {}) const {
        environment.insert(environment.end(),
                           {{"ProgramFiles", path_text(game.program_files)}, {"ASAN_OPTIONS", "detect_leaks=0"}});
        return stagewright_command(base, {"--sans-fenetre"}, environment);
    }

    /// Kills the app at each rename and removal in turn, and at some of the writes, for `action`, which changes the
    /// folder `within` the library `set_up` / "Stagewright" from `set_up` / "earlier" to what `newer` holds; a few
    /// kills at once, each in a place of its own with a copy of this library. None is set up in the last step of a
    /// sweep in shards. Gives the count of kills once the sweep is whole.
    std::optional<size_t> sweep(std::string_view action, const Path& within, const std::optional<Path>& set_up,
                                const StatusCheck& check_status) const {
        const Path earlier = set_up.value_or(Path()) / "earlier";
        const Hashes newer = set_up ? set_in(*set_up / "Stagewright" / within) : Hashes();
        // Written down in the counting step before any run, which a writer through the earlier files' second names
        // would spoil; read back once the points are known.
        const Path earlier_record = set_up.value_or(Path()) / "earlier.hashes";
        Hashes earlier_hashes;
        // A place's own copy of the library, with the earlier set in the folder under sweep.
        const auto reset = [&](const Place& place) {
            copy_library(*set_up / "Stagewright", place.home / "Stagewright", within, earlier);
            return place.home / "Stagewright" / within;
        };
        // The one kill point of a place.
        const auto kill_and_start = [&](const Place& place, std::string_view call, int point) {
            const Path folder = reset(place);
            if (!place.killed_during(action, call, point)) return false;
            const std::string name = format("{} killed at {} {}", action, call, point);
            // The job's brix ends once it sees the app gone, a moment later; a start before that would take the
            // folder for another writer's and leave it alone.
            EXPECT_TRUE(eventually([&] {
                const auto lock = lock_folder(folder, ".brix-verrou");
                return lock && *lock;
            })) << name
                << ": the brix of the job ends";

            RunningApp again(place.start());
            const Hashes left = set_in(folder);
            EXPECT_EQ(unfinished_names(left), std::vector<std::string>()) << name << ": the start clears them";
            const bool is_earlier = left == earlier_hashes;
            const bool is_newer = left == newer;
            EXPECT_TRUE(is_earlier || is_newer) << name << ": neither the earlier set nor the new one, whole";
            check_status(again, folder, name);
            return true;
        };

        // Made where there are points, or points to count: each writes a game of its own.
        std::vector<std::unique_ptr<Place>> places;
        // Every rename and removal; writes are counted in thousands, so a run of them that grows tenfold.
        const std::pair<std::string_view, std::vector<int>> calls[] = {{"rename", {}},
                                                                       {"renameat", {}},
                                                                       {"unlink", {}},
                                                                       {"unlinkat", {}},
                                                                       {"write", {1, 10, 100, 1000, 10000, 30000}}};
        // "CALL POINT LAST": the points that the job has, from a run traced to its end with no stop. Each up to LAST
        // must stop the job; each past it, and one past the last of every call, must let it run to its end.
        const std::vector<std::string> points = sweep_points([&] {
            write_file_hashes(earlier_record, set_in(earlier));
            places.push_back(std::make_unique<Place>());
            std::ignore = reset(*places.front());
            const std::string counted = places.front()->traced_to_end(action, "rename,renameat,unlink,unlinkat,write");
            std::vector<std::string> all;
            for (const auto& [call, chosen] : calls) {
                const auto last = static_cast<int>(most_calls_of_one_thread(counted, call));
                if (chosen.empty()) {
                    for (int point = 1; point <= last + 1; ++point)
                        all.push_back(format("{} {} {}", call, point, last));
                } else {
                    // The count of writes differs from one traced run to the next: LAST is the last chosen point
                    // within it, which does not, so that a count step run again gives the list that its shards had.
                    int within = 0;
                    for (const int point : chosen) within = point <= last ? point : within;
                    // Once the job ends before one, it ends before every later one too.
                    for (const int point : chosen) {
                        all.push_back(format("{} {} {}", call, point, within));
                        if (point > last) break;
                    }
                }
            }
            return all;
        });
        if (!points.empty()) earlier_hashes = read_file_hashes(earlier_record);
        while (!points.empty() && places.size() < places_at_once) places.push_back(std::make_unique<Place>());
        std::atomic<size_t> kills = 0;
        std::atomic<size_t> reached = 0;
        std::atomic<size_t> next = 0;
        const auto work = [&](const Place& place) {
            for (size_t index = next++; index < points.size(); index = next++) {
                try {
                    const std::vector<std::string_view> words = split(points[index], ' ');
                    if (words.size() != 3) throw std::runtime_error("not a kill point: " + points[index]);
                    const std::string call(words[0]);
                    const auto point = static_cast<int>(parse_u64(words[1]).value_or(0));
                    const bool must_stop = point <= static_cast<int>(parse_u64(words[2]).value_or(0));
                    const bool stopped = kill_and_start(place, call, point);
                    kills += stopped;
                    reached += stopped == must_stop;
                    EXPECT_EQ(stopped, must_stop) << action << " " << call << " " << point << " of the " << words[2]
                                                  << " counted: " << (stopped ? "stopped" : "ran to its end");
                } catch (const std::exception& error) {
                    ADD_FAILURE() << action << " " << points[index] << ": " << error.what();
                }
            }
        };
        {
            std::vector<std::jthread> workers;
            for (const auto& place : places) workers.emplace_back(work, std::cref(*place));
        }
        if (!points.empty()) {
            EXPECT_EQ(set_in(earlier), earlier_hashes) << "the earlier set that every point starts from";
        }
        const auto totals = sweep_totals(reached, {{"kills", kills}});
        if (!totals) return std::nullopt;
        return totals->at("kills");
    }

    /// As many as the sweep runs at once: each is an app and a brix, which keeps a few cores busy.
    static constexpr int places_at_once = 3;

    TempFolder home;
    Path base = home.path();  ///< the app's home
    standin::InstalledGame game;
    Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
};

/// The first kilometre of `plan`: a build that still writes every file of a stage, and makes the same calls that the
/// sweep kills at, for a quarter less work.
Json first_kilometre(const Json& plan) {
    constexpr size_t kept_points = 6;
    Json shorter = plan;
    for (const char* key : {"points", "troncons"}) {
        const std::span<const Json> all = plan[key].items();
        Json kept = Json::array();
        for (const Json& item :
             all.first(std::min(all.size(), key == std::string_view("points") ? kept_points : kept_points - 1)))
            kept.push(item);
        shorter.set(key, std::move(kept));
    }
    std::ignore = shorter.remove("profil");
    return shorter;
}

TEST_F(JobKills, OfTheAppDuringABuildLeaveTheEarlierBuildOrTheNewOneWhole) {
    // The library with the stage built twice, and its earlier build beside it.
    const Json plan = first_kilometre(this->plan);
    const auto set_up = sweep_set_up(home / "set-up", [&](const Path& at) {
        install_game(at);
        const Path built = at / "Stagewright/speciales/col/construit";
        RunningApp app(start());
        ASSERT_EQ(
            app.finished_job(app.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}))["travail"])["etat"],
            "fini");
        ASSERT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
        std::filesystem::copy(built, at / "earlier");
        // Another world gives another route, and another build.
        Json other = plan;
        other.entry("monde").set("graine", 8);
        ASSERT_EQ(app.finished_job(app.post("speciales/col/plan", Json::object({{"plan", other}}))["travail"])["etat"],
                  "fini");
        ASSERT_EQ(app.finished_job(app.post("speciales/col/construire")["travail"])["etat"], "fini");
        ASSERT_TRUE(set_in(built) != set_in(at / "earlier"));
    });

    const auto kills = sweep(
        "construire", "speciales/col/construit", set_up,
        [&](RunningApp& app, const Path& folder, const std::string& name) {
            const Json summary = app.get("speciales/col")["construite"];
            const bool has_utoc = is_file(folder / "brix_s_brixcol_P.utoc");
            EXPECT_EQ(summary.is_null(), !has_utoc) << name << "\n" << summary.pretty_text();
            EXPECT_EQ(run("brix", {"check", path_text(folder / "brix_s_brixcol_P.utoc")}).code == 0, has_utoc) << name;
        });
    if (!kills) return;
    EXPECT_GT(*kills, 8U);
    std::printf("%zu kills of a build\n", *kills);
}

TEST_F(JobKills, OfTheAppDuringARouteLeaveTheEarlierRouteOrTheNewOneWhole) {
    // The library with the stage's route of one plan, then of another, and its earlier route beside it.
    const auto set_up = sweep_set_up(home / "set-up", [&](const Path& at) {
        install_game(at);
        const Path route = at / "Stagewright/speciales/col/route";
        Json other = json(must(read_text_file(source_file("examples/plan-10km.json"))));
        RunningApp app(start());
        ASSERT_EQ(
            app.finished_job(app.post("speciales", Json::object({{"nom", "Col"}, {"plan", other}}))["travail"])["etat"],
            "fini");
        std::filesystem::copy(route, at / "earlier");
        ASSERT_EQ(app.finished_job(app.post("speciales/col/plan", Json::object({{"plan", plan}}))["travail"])["etat"],
                  "fini");
        ASSERT_TRUE(set_in(route) != set_in(at / "earlier"));
    });
    const Path earlier = set_up.value_or(Path()) / "earlier";

    const auto kills = sweep("route", "speciales/col/route", set_up,
                             [&](RunningApp& app, const Path& folder, const std::string& name) {
                                 const Json entry = app.get("speciales/col");
                                 const Json& summary = entry["route"];
                                 EXPECT_FALSE(summary.contains("erreur")) << name << "\n" << summary.pretty_text();
                                 // The earlier route is of the earlier plan, beside the new plan.json.
                                 const bool of_earlier = set_in(folder) == set_in(earlier);
                                 EXPECT_EQ(entry["plan_suivi"], Json(!of_earlier)) << name;
                                 EXPECT_EQ(app.status_lines.contains("\n  plan         col : "), of_earlier) << name;
                             });
    if (!kills) return;
    EXPECT_GT(*kills, 8U);
    std::printf("%zu kills of a route\n", *kills);
}

/// A change of the library that a handler makes itself, and what the restarted app must show of it: the earlier state
/// or the new one.
struct LibraryChange {
    std::string_view path;
    Json body;
    std::function<bool(RunningApp&)> earlier;
    std::function<bool(RunningApp&)> newer;
};

TEST_F(JobKills, OfTheAppAtAWriteOfTheLibraryLeaveTheEarlierDocumentOrTheNewOneWhole) {
    install_game(home.path());
    // Without its brix the app runs no job, whose own writes would be counted with the handler's.
    const Path install = home / "sans-brix";
    must(create_folders(install));
    const Path app_program = with_suffix(install / "stagewright", program_suffix);
    must(copy_contents(program("stagewright"), app_program));
    must(make_executable(app_program));
    const auto start_alone = [&] {
        Command command = start();
        command.program = app_program;
        return command;
    };
    const Path library = home / "Stagewright/speciales";
    const Path earlier = home / "earlier";
    {
        RunningApp app(start_alone());
        app.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}));
    }
    std::filesystem::copy(library, earlier, std::filesystem::copy_options::recursive);

    const auto meta = [](RunningApp& app) { return app.get("speciales/col")["meta"]; };
    const Json plan_name = plan["nom"];
    Json other = plan;
    other.set("nom", "Autre");
    const Json edits = json(R"({"format":"brix-retouches/1","version":0,"retouches":[]})");
    const LibraryChange changes[] = {
        {"speciales", json(R"({"nom":"Neuve","a":[45,4],"b":[45.1,4]})"),
         [](RunningApp& app) { return app.get("speciales").size() == 1; },
         [&](RunningApp& app) {
             return app.get("speciales/neuve")["meta"]["nom"] == "Neuve" && is_file(library / "neuve/plan.json");
         }},
        {"speciales/col/renommer", json(R"({"nom":"Col renommé"})"),
         [&](RunningApp& app) { return meta(app)["nom"] == "Col" && meta(app)["plan"]["nom"] == plan_name; },
         [&](RunningApp& app) { return meta(app)["nom"] == "Col renommé" && meta(app)["plan"]["nom"] == plan_name; }},
        {"speciales/col/plan", Json::object({{"plan", other}}),
         [&](RunningApp& app) { return meta(app)["nom"] == "Col" && meta(app)["plan"]["nom"] == plan_name; },
         [&](RunningApp& app) { return meta(app)["nom"] == "Col" && meta(app)["plan"]["nom"] == "Autre"; }},
        {"speciales/col/retouches", edits,
         [](RunningApp& app) { return app.get("speciales/col/retouches")["version"] == 0; },
         [](RunningApp& app) { return app.get("speciales/col/retouches")["version"] == 1; }},
    };
    // The app with its tracer, and the change asked of it: none when the app was killed first.
    const auto traced_change = [&](const LibraryChange& change, const std::vector<std::string>& tracing) {
        replace_folder(library, earlier);
        RunningApp app(start_alone());
        std::vector<std::string> words = {"-f"};
        words.insert(words.end(), tracing.begin(), tracing.end());
        Process tracer = attach_tracer(app.process.id(), words);
        auto answer = app.request(change.path, change.body);
        tracer.kill_tree();
        std::ignore = tracer.wait();
        if (answer) {
            EXPECT_LT(answer->status, 300) << change.path << " " << as_text(answer->body);
        } else {
            std::ignore = app.process.wait();
        }
        return answer;
    };
    const std::vector<std::string> calls = {"rename", "renameat", "unlink", "unlinkat", "write"};
    size_t kills = 0;
    for (const LibraryChange& change : changes) {
        const Path log = home / "trace.log";
        EXPECT_TRUE(traced_change(change, {"-o", path_text(log), "-e", format("trace={}", join(calls, ","))}));
        const std::string counted = must(read_text_file(log));
        for (const std::string& call : calls) {
            const uint64_t last = most_calls_of_one_thread(counted, call);
            // One run past the last point counted, which must end whole: else the count missed some.
            for (uint64_t point = 1; point <= last + 1; ++point) {
                const auto answer = traced_change(change, {"-o", "/dev/null", "-e", format("trace={}", call), "-e",
                                                           format("inject={}:signal=KILL:when={}", call, point)});
                if (point > last) {
                    EXPECT_TRUE(answer) << change.path << " " << call << ": killed past the " << last
                                        << " points counted";
                    break;
                }
                if (answer) {
                    ADD_FAILURE() << change.path << " " << call << ": ran to its end at point " << point << " of "
                                  << last;
                    break;
                }
                ++kills;

                const std::string name = format("{} killed at {} {}", change.path, call, point);
                RunningApp again(start_alone());
                EXPECT_TRUE(change.earlier(again) || change.newer(again)) << name;
                std::vector<std::string> left;
                for (const Path& entry : must(list_folder(library))) left.push_back(path_text(entry.filename()));
                std::erase_if(left, [](const std::string& entry) {
                    return entry == "col" || entry == "neuve" || entry == ".brix-verrou";
                });
                EXPECT_EQ(left, std::vector<std::string>()) << name << ": the start clears a stage left half made";
            }
        }
    }
    EXPECT_GT(kills, 8U);
    std::printf("%zu kills of the library's writes\n", kills);
}

}  // namespace
}  // namespace marl::test

#endif  // processes are killed and traced by Linux means
