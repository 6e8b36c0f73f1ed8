#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <span>
#include <thread>

#include "marl-base/file_set.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-registry/container.hpp"
#include "marl-stage/stage.hpp"
#include "standin/game/host.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"
#include "tests/support/sweep.hpp"
#include "tests/support/tracing.hpp"

// `brix stage` over an earlier build and `brix route` over an earlier route, killed at each call that changes a file,
// in turn; then the folder as its readers and the game see it, and as the next run into it leaves it.

namespace marl::test {
namespace {

using namespace testing;

/// A hash of each file of the folder by name, its lock aside.
using Files = FileHashes;

Files files_of(const Path& folder, bool by_identity = true) {
    // By the identity of the file, for the earlier files that every point starts from.
    static std::mutex known_lock;
    static std::map<std::array<uint64_t, 2>, size_t> known;
    Files files;
    for (const Path& path : must(list_folder(folder))) {
        const std::string name = path_text(path.filename());
        if (name == ".brix-verrou") continue;
        const FileInfo info = must(link_info(path));
        if (info.names > 1 && by_identity) {
            const std::scoped_lock held(known_lock);
            if (const auto found = known.find(info.identity); found != known.end()) {
                files[name] = found->second;
                continue;
            }
        }
        files[name] = std::hash<std::string_view>()(as_text(must(read_file(path))));
        const std::scoped_lock held(known_lock);
        if (info.names > 1) known[info.identity] = files[name];
    }
    return files;
}

Files without(Files files, const std::vector<std::string>& names) {
    for (const std::string& name : names) files.erase(name);
    return files;
}

/// The command under strace with `options`, on one processor when `one_processor` says so.
Command under_strace(Command command, std::vector<std::string> options, bool one_processor = false) {
    options.push_back(path_text(command.program));
    command.arguments.insert(command.arguments.begin(), options.begin(), options.end());
    command.program = "strace";
    // The leak check of a sanitized build refuses to run under a tracer, and would fail every run.
    command.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    return one_processor ? on_one_processor(std::move(command)) : command;
}

/// The points of a system call in a whole run.
struct CallPoints {
    uint64_t last = 0;           ///< the most calls that one thread makes: the tracer counts each thread's calls apart
    bool one_processor = false;  ///< the run is traced on one processor, where it makes them all on one thread
    /// Each point up to the last comes in every run. Not so where the calls come from several threads even on one
    /// processor, as a sanitized build's do: a point that a run ends short of is then passed over, and counted so.
    bool sure = true;
};

/// The points of each of `calls` in a run of `command`, traced once, after `reset`. Calls made on several threads may
/// come in another order in each run, and a point of them in one run and not in another: those are counted again,
/// and killed at, with the run on one processor, where brix makes them all on one thread. Each point up to the last
/// then comes in every run.
std::map<std::string, CallPoints> calls_made(const Command& command, std::span<const char* const> calls,
                                             const Path& log, const std::function<void()>& reset) {
    std::map<std::string, CallPoints> points;
    std::vector<std::string> left(calls.begin(), calls.end());
    for (const bool one_processor : {false, true}) {
        if (left.empty()) break;
        reset();
        const Finished traced = must(run_process(under_strace(
            command,
            {"-f", "-qq", "-o", path_text(log), "-e", format("trace={}", join(left, ",")), "-e", "signal=none"},
            one_processor)));
        EXPECT_EQ(traced.code, 0) << traced.errors;
        const std::string text = must(read_text_file(log));
        std::vector<std::string> several;
        for (const std::string& call : left) {
            uint64_t count = 0;
            // Each line "1234  call(" or "1234  <... call resumed>": the first kind once a call.
            for (size_t at = text.find(format(" {}(", call)); at != std::string::npos;
                 at = text.find(format(" {}(", call), at + 1))
                ++count;
            points[call] = {most_calls_of_one_thread(text, call), one_processor};
            if (points[call].last != count) several.push_back(call);
        }
        left = several;
    }
    for (const std::string& call : left) {
        points[call].sure = false;
        std::printf("%s: made on several threads, even on one processor\n", call.c_str());
    }
    return points;
}

/// Every point when there are few; otherwise the first ones, some spread between, and the last ones, where the
/// switch and its journal lie.
std::vector<uint64_t> kill_points(uint64_t count) {
    constexpr uint64_t all_below = 40;
    constexpr uint64_t ends = 12;
    constexpr uint64_t between = 12;
    std::vector<uint64_t> points;
    for (uint64_t point = 1; point <= count; ++point) {
        const bool spread = (point - ends) % std::max<uint64_t>(1, (count - 2 * ends) / between) == 0;
        if (count <= all_below || point <= ends || point > count - ends || spread) points.push_back(point);
    }
    return points;
}

/// The run into a folder, the set that it replaces there, and a run that recovers the folder and then fails.
struct Sweep {
    std::function<Command(const Path& out)> run;
    std::function<Command(const Path& out)> recovery;
    Path earlier_copy;  ///< a folder with the earlier set, which each point starts from
    FileSet set;
    Files earlier;
    Files newer;
    int recovered_code = 1;  ///< of a command that has no failure after its recovery, 0: it writes the new set again
};

void expect_sides(const Sweep& sweep, const Path& out, const std::string& name) {
    const Files cut = files_of(out);
    const Files visible = without(cut, set_temporary_names(sweep.set));
    if (file_set_state(out, sweep.set) == SetState::Whole) {
        EXPECT_THAT(visible, AnyOf(Eq(sweep.earlier), Eq(sweep.newer))) << name << ": a reader takes it as whole";
    }
    // The game knows no journal: a key that stands must stand among its own files.
    for (const std::string& key : sweep.set.keys) {
        if (!cut.contains(key)) continue;
        const auto of_side = [&](const Files& side) {
            return std::ranges::all_of(sweep.set.members, [&](const SetMember& member) {
                const auto standing = visible.find(member.name);
                const auto wanted = side.find(member.name);
                if (standing == visible.end() || wanted == side.end()) {
                    return standing == visible.end() && wanted == side.end();
                }
                return standing->second == wanted->second;
            });
        };
        EXPECT_TRUE(of_side(sweep.earlier) || of_side(sweep.newer)) << name << ": " << key << " among other files";
    }
}

/// The earlier files as second names of those kept, which the writers only ever rename over or remove: each point
/// starts at once, and their hashes are known. The lock is a file of each folder's own.
void start_from_earlier(const Sweep& sweep, const Path& out) {
    must(remove_tree(out));
    must(create_folders(out));
    for (const Path& file : must(list_folder(sweep.earlier_copy))) {
        if (file.filename() != ".brix-verrou") give_second_name(file, out / file.filename());
    }
}

/// The earlier files that every point starts from hash as they did: no run wrote into them, through a second name.
void expect_earlier_kept(const Sweep& sweep) {
    EXPECT_EQ(files_of(sweep.earlier_copy, false), sweep.earlier) << path_text(sweep.earlier_copy);
}

/// A point of a sweep over several runs: the run's index among them, the call, which of its calls, and whether the run
/// is on one processor.
struct KillPoint {
    size_t run = 0;
    std::string call;
    uint64_t point = 0;
    bool one_processor = false;
    bool sure = true;  ///< every run reaches it
};

/// The last word: 0 for a run as it is, 1 on one processor, 2 on one processor where a run may end short of it.
std::string point_text(const KillPoint& point) {
    return format("{} {} {} {}", point.run, point.call, point.point, !point.one_processor ? 0 : point.sure ? 1 : 2);
}

KillPoint point_of(const std::string& text) {
    const std::vector<std::string_view> words = split(text, ' ');
    const auto run = words.size() == 4 ? parse_u64(words[0]) : std::nullopt;
    const auto point = words.size() == 4 ? parse_u64(words[2]) : std::nullopt;
    if (!run || !point) throw std::runtime_error(format("not a kill point: {}", text));
    return {.run = *run,
            .call = std::string(words[1]),
            .point = *point,
            .one_processor = words[3] != "0",
            .sure = words[3] != "2"};
}

/// The points of the calls `calls` in the run of `sweep`, the `run`th of a sweep over several, killed at `chosen` of
/// each call's count.
std::vector<std::string> points_of(const Sweep& sweep, size_t run, std::span<const char* const> calls, const Path& work,
                                   const std::function<std::vector<uint64_t>(uint64_t)>& chosen) {
    const Path out = work / "out";
    std::vector<std::string> points;
    const auto made = calls_made(sweep.run(out), calls, work / "strace.log", [&] { start_from_earlier(sweep, out); });
    // Each traced run is a whole one, from the earlier set.
    EXPECT_EQ(files_of(out), sweep.newer) << "a run to its end";
    for (const char* call : calls) {
        const auto [count, one_processor, sure] = made.at(call);
        const std::vector<uint64_t> taken = chosen(count);
        for (const uint64_t point : taken) points.push_back(point_text({run, call, point, one_processor, sure}));
        std::printf("%zu %s: %zu of %llu calls%s\n", run, call, taken.size(), static_cast<unsigned long long>(count),
                    one_processor ? ", on one processor" : "");
    }
    return points;
}

/// The calls that change a file.
constexpr const char* changes[] = {"rename", "renameat", "unlink", "unlinkat", "fsync", "write"};

/// What the kills of a run saw, by the run's index.
struct SweepCounts {
    size_t killed = 0;
    size_t earlier = 0;  ///< left the earlier set once recovered
    size_t newer = 0;
    size_t passed_over = 0;  ///< points that a run ended short of, where that may be
};

/// The points of each of `sweeps` at every change that its run makes, as `sweep_points` parts them.
std::vector<KillPoint> points_of_every_change(std::span<const Sweep> sweeps, const Path& work) {
    std::vector<KillPoint> points;
    for (const std::string& point : sweep_points([&] {
             std::vector<std::string> all;
             for (size_t run = 0; run < sweeps.size(); ++run) {
                 std::ranges::move(points_of(sweeps[run], run, changes, work, kill_points), std::back_inserter(all));
             }
             return all;
         }))
        points.push_back(point_of(point));
    return points;
}

/// Kills the run at every point of `points` in turn, a few runs at a time, each in a folder of its own under `work`.
/// A point at which the run ends unkilled is not reached: each run makes it in one thread, and the count holds.
std::vector<SweepCounts> kill_at(std::span<const Sweep> sweeps, const std::vector<KillPoint>& points,
                                 const Path& work) {
    constexpr size_t runs_at_once = 3;
    std::atomic<size_t> next = 0;
    std::mutex counts_lock;
    std::vector<SweepCounts> counts(sweeps.size());
    {
        std::vector<std::jthread> workers;
        for (size_t worker = 0; worker < runs_at_once; ++worker) {
            workers.emplace_back([&, out = work / to_path(format("out-{}", worker))] {
                for (size_t index = next++; index < points.size(); index = next++) {
                    const KillPoint& killed = points[index];
                    const Sweep& sweep = sweeps[killed.run];
                    start_from_earlier(sweep, out);
                    const Finished run = must(run_process(
                        under_strace(sweep.run(out),
                                     {"-f", "-qq", "-o", "/dev/null", "-e", format("trace={}", killed.call), "-e",
                                      format("inject={}:signal=KILL:when={}", killed.call, killed.point)},
                                     killed.one_processor)));
                    const std::string name = format("{} {}", killed.call, killed.point);
                    if (run.code == 0) {
                        if (killed.sure) ADD_FAILURE() << name << ": ran to its end, short of a point counted";
                        const std::scoped_lock held(counts_lock);
                        counts[killed.run].passed_over += !killed.sure;
                        continue;
                    }
                    expect_sides(sweep, out, name);

                    const Finished recovered = must(run_process(sweep.recovery(out)));
                    EXPECT_EQ(recovered.code, sweep.recovered_code) << name << "\n" << recovered.errors;
                    const Files left = files_of(out);
                    EXPECT_THAT(left, AnyOf(Eq(sweep.earlier), Eq(sweep.newer))) << name << " then recovered";
                    EXPECT_EQ(file_set_state(out, sweep.set), SetState::Whole) << name;
                    const std::scoped_lock held(counts_lock);
                    ++counts[killed.run].killed;
                    counts[killed.run].earlier += left == sweep.earlier;
                    counts[killed.run].newer += left == sweep.newer;
                }
            });
        }
    }
    if (!points.empty()) std::ranges::for_each(sweeps, expect_earlier_kept);
    return counts;
}

/// Kills each of `sweeps` at every change that its run makes, and gives what they saw, each under its name, once the
/// sweep is whole: in a whole run or the last step of a sweep in shards, which has no sweeps, set up nowhere.
std::optional<Tallies> kill_at_every_change(std::span<const Sweep> sweeps, std::span<const std::string> names,
                                            const Path& work) {
    const std::vector<KillPoint> points = points_of_every_change(sweeps, work);
    const std::vector<SweepCounts> counts = kill_at(sweeps, points, work);
    Tallies tallies;
    size_t reached = 0;
    for (size_t run = 0; run < names.size(); ++run) {
        const SweepCounts of_run = run < counts.size() ? counts[run] : SweepCounts{};
        tallies[names[run] + " killed"] = of_run.killed;
        tallies[names[run] + " earlier"] = of_run.earlier;
        tallies[names[run] + " newer"] = of_run.newer;
        tallies[names[run] + " passed over"] = of_run.passed_over;
        reached += of_run.killed + of_run.passed_over;
    }
    return sweep_totals(reached, tallies);
}

/// Of one run, where the sweep is set up.
std::optional<SweepCounts> kill_at_every_change(const std::optional<Sweep>& sweep, const Path& work) {
    const std::string name = "run";
    const auto sweeps = sweep ? std::span(&*sweep, 1) : std::span<const Sweep>();
    const auto totals = kill_at_every_change(sweeps, std::span(&name, 1), work);
    if (!totals) return std::nullopt;
    return SweepCounts{totals->at("run killed"), totals->at("run earlier"), totals->at("run newer")};
}

bool has_strace() {
    const auto strace = run_process({"strace", {"-V"}});
    return !on_windows && strace && strace->code == 0;
}

struct Killed : Test {
    const TempFolder folder;
    const Path out = folder / "out";
    const Path earlier_copy = folder / "earlier";

    void keep_earlier() const { std::filesystem::copy(out, earlier_copy); }

    /// The sweep of `run` from the earlier files in `set_up`'s folder "earlier" to the new ones, whose hashes it wrote
    /// down there, as `set_up_sides` does. The points start from a copy of the test's own: the shards run side by
    /// side, and a reader of one that took a file of another's run for its own would find it cut short.
    Sweep sweep_of(const Path& set_up, Sweep sweep) const {
        sweep.earlier_copy = folder / format("earlier of {}", path_text(set_up.filename()));
        must(remove_tree(sweep.earlier_copy));
        std::filesystem::copy(set_up / "earlier", sweep.earlier_copy);
        sweep.earlier = read_file_hashes(set_up / "earlier.hashes");
        sweep.newer = read_file_hashes(set_up / "newer.hashes");
        return sweep;
    }

    /// Writes down the hashes of the earlier files in `set_up`'s folder "earlier", and of those that `run` leaves over
    /// them in a folder of the test's own.
    void set_up_sides(const Path& set_up, const std::function<Command(const Path& out)>& run) const {
        const Sweep sweep{.earlier_copy = set_up / "earlier"};
        write_file_hashes(set_up / "earlier.hashes", files_of(sweep.earlier_copy));
        start_from_earlier(sweep, out);
        ASSERT_EQ(must(run_process(run(out))).code, 0);
        write_file_hashes(set_up / "newer.hashes", files_of(out));
    }
};

/// The game, and the commands of brix that write a stage's container.
struct KilledOverAStage : Killed {
    Path inputs;  ///< where the game and the roads lie
    standin::InstalledGame game;

    /// Writes the game and straight roads of these lengths into `at`, once: the runs of a sweep read them side by side.
    void write_inputs(const Path& at) {
        const standin::InstalledGame written = must(standin::write_game(standin::describe_game(), at / "game"));
        must(replace_file(at / "game.paths",
                          join(std::vector<std::string>{path_text(written.program_files), path_text(written.paks),
                                                        path_text(written.usmap), path_text(written.executable)},
                               "\n")));
        for (const double length_m : {140, 900, 1000, 1100})
            must(standin::write_route(standin::straight_route(length_m), at / format("route-{:.0f}", length_m)));
        read_inputs(at);
    }

    /// Takes the game and the roads that `write_inputs` wrote into `at`.
    void read_inputs(const Path& at) {
        const std::string text = must(read_text_file(at / "game.paths"));
        const std::vector<std::string_view> paths = split(text, '\n');
        if (paths.size() != 4) throw std::runtime_error(format("{}: not a game's paths", path_text(at)));
        inputs = at;
        game = {to_path(paths[0]), to_path(paths[1]), to_path(paths[2]), to_path(paths[3])};
    }

    std::string route(double length_m) const { return path_text(inputs / format("route-{:.0f}", length_m)); }

    Command brix(std::vector<std::string> arguments) const {
        return {program("brix"), std::move(arguments), {{"BRIX_USMAP", path_text(game.usmap)}}};
    }

    Command stage(const std::string& route, const Path& out) const {
        return brix({"stage", path_text(game.paks), route, path_text(out)});
    }

    Command clone(std::string_view cells, const Path& out) const {
        return brix(
            {"clone", path_text(game.paks), path_text(out), "--id", "BrixStage", "--cells", std::string(cells)});
    }
};

TEST_F(KilledOverAStage, StageLeavesTheEarlierBuildOrTheNewOneWholeWithItsSideFiles) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    const auto run = [&](const Path& out) { return stage(route(1100), out); };
    const auto set_up = sweep_set_up(folder / "set-up", [&](const Path& at) {
        write_inputs(at);
        ASSERT_EQ(must(run_process(stage(route(900), at / "earlier"))).code, 0);
        set_up_sides(at, run);
        const Files earlier = read_file_hashes(at / "earlier.hashes");
        const Files newer = read_file_hashes(at / "newer.hashes");
        ASSERT_THAT(earlier, SizeIs(5));
        // The package store is the same for any road.
        for (const auto& [name, hash] : earlier) {
            if (!name.ends_with(".pak")) {
                EXPECT_NE(newer.at(name), hash) << name;
            }
        }
    });
    std::optional<Sweep> sweep;
    if (set_up) {
        read_inputs(*set_up);
        sweep = sweep_of(*set_up, {
                                      .run = run,
                                      // A road too short to be timed fails the build, once the run has recovered the
                                      // folder.
                                      .recovery = [&](const Path& out) { return stage(route(140), out); },
                                      .set = stage::stage_file_set("BrixStage"),
                                  });
    }

    const auto counts = kill_at_every_change(sweep, folder.path());
    if (!counts) return;
    EXPECT_GT(counts->killed, 40U);
    EXPECT_GT(counts->newer, 5U);
    std::printf("brix stage: killed at %zu points, then %zu earlier and %zu new builds\n", counts->killed,
                counts->earlier, counts->newer);
}

/// Every command that writes a stage's container, over a build of that stage with its side files and over a clone
/// without any: the folder holds the earlier set or the one that the command writes alone, whole, never the new
/// container beside the side files of another build.
TEST_F(KilledOverAStage, EachWriterOfAStagesContainerLeavesTheEarlierSetOrItsOwnWhole) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    struct Writer {
        const char* what;
        Command (*run)(const KilledOverAStage& test, const Path& out);
    };
    const Writer writers[] = {
        {"stage", [](const KilledOverAStage& test, const Path& out) { return test.stage(test.route(1100), out); }},
        {"clone", [](const KilledOverAStage& test, const Path& out) { return test.clone("all", out); }},
        {"repack",
         [](const KilledOverAStage& test, const Path& out) {
             return test.brix({"repack", path_text(test.inputs / "source/brix_s_brixstage_P.utoc"), path_text(out)});
         }},
    };
    const std::pair<const char*, std::function<Command(const Path& out)>> earlier_sets[] = {
        {"a build", [&](const Path& out) { return stage(route(900), out); }},
        {"a clone", [&](const Path& out) { return clone("none", out); }},
    };
    // Each writer over each earlier set, the stage over its own build aside, which has a sweep of its own: a shard of
    // the sweep kills at points of any of them.
    struct Run {
        const Writer* writer;
        const std::function<Command(const Path& out)>* earlier;
        std::string folder;  ///< of its earlier and new sets, in the set-up
    };
    std::vector<Run> runs;
    std::vector<std::string> names;
    for (const Writer& writer : writers) {
        for (const auto& [what, earlier] : earlier_sets) {
            if (writer.what == std::string_view("stage") && what == std::string_view("a build")) continue;
            runs.push_back({&writer, &earlier, format("{} {}", writer.what, what)});
            names.push_back(format("{} over {}", writer.what, what));
        }
    }
    const auto set_up = sweep_set_up(folder / "set-up", [&](const Path& at) {
        write_inputs(at);
        const Path source = at / "source";
        must(create_folders(source));
        ASSERT_EQ(must(run_process(stage(route(1000), source))).code, 0);
        for (size_t index = 0; index < runs.size(); ++index) {
            const auto& [writer, earlier, work_name] = runs[index];
            const std::string& name = names[index];
            const auto run = [&](const Path& out) { return writer->run(*this, out); };
            const Path work = at / to_path(work_name);
            const Path alone = work / "alone";
            must(create_folders(alone));
            ASSERT_EQ(must(run_process(run(alone))).code, 0) << name;
            must(create_folders(work / "earlier"));
            ASSERT_EQ(must(run_process((*earlier)(work / "earlier"))).code, 0) << name;
            set_up_sides(work, run);
            const Files newer = read_file_hashes(work / "newer.hashes");
            EXPECT_EQ(newer, files_of(alone)) << name << ": what the command writes alone";
            EXPECT_NE(newer, read_file_hashes(work / "earlier.hashes")) << name;
            must(remove_tree(alone));
        }
    });
    std::vector<Sweep> sweeps;
    if (set_up) {
        read_inputs(*set_up);
        for (const Run& each : runs) {
            sweeps.push_back(
                sweep_of(*set_up / to_path(each.folder),
                         {
                             .run = [&, writer = each.writer](const Path& out) { return writer->run(*this, out); },
                             // A road too short to be timed fails the build, once the run has recovered
                             // the folder.
                             .recovery = [&](const Path& out) { return stage(route(140), out); },
                             .set = stage::stage_file_set("BrixStage"),
                         }));
        }
    }

    const Path work = folder / "sweep";
    must(create_folders(work));
    const auto totals = kill_at_every_change(sweeps, names, work);
    if (!totals) return;
    for (const std::string& name : names) {
        EXPECT_GT(totals->at(name + " killed"), 20U) << name;
        EXPECT_GT(totals->at(name + " newer"), 2U) << name;
        std::printf("brix %s: killed at %zu points, then %zu earlier and %zu new sets\n", name.c_str(),
                    totals->at(name + " killed"), totals->at(name + " earlier"), totals->at(name + " newer"));
    }
}

/// The registry has no failure after its recovery: the run that follows a kill writes the new registry again.
TEST_F(KilledOverAStage, RegistryLeavesTheEarlierRegistryOrTheNewOneWhole) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    write_inputs(folder.path());
    const auto registry = [&](const Path& out, bool test_stage) {
        Command command = brix({"registry", path_text(game.paks), path_text(out)});
        if (test_stage) command.arguments.emplace_back("--test-stage");
        return command;
    };
    Sweep sweep{
        .run = [&](const Path& out) { return registry(out, true); },
        .recovery = [&](const Path& out) { return registry(out, true); },
        .earlier_copy = earlier_copy,
        .set = iostore::container_file_set(registry::registry_container_name),
        .recovered_code = 0,
    };
    must(create_folders(out));
    ASSERT_EQ(must(run_process(registry(out, false))).code, 0);
    sweep.earlier = files_of(out);
    keep_earlier();
    ASSERT_EQ(must(run_process(sweep.run(out))).code, 0);
    sweep.newer = files_of(out);
    ASSERT_THAT(sweep.earlier, SizeIs(3));
    EXPECT_NE(sweep.newer, sweep.earlier);

    const auto counts = kill_at_every_change(sweep, folder.path());
    if (!counts) return;
    EXPECT_GT(counts->killed, 20U);
    std::printf("brix registry: killed at %zu points\n", counts->killed);
}

TEST_F(Killed, RouteLeavesTheEarlierRouteOrTheNewOneWholeWithItsRasters) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    const auto route = [&](std::string_view plan, const Path& out, std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"route", "--plan", path_text(source_file(plan)), "--out", path_text(out)});
        return Command{program("brix"), options};
    };
    const auto run = [&](const Path& out) { return route("examples/plan-10km.json", out); };
    const auto set_up = sweep_set_up(folder / "set-up", [&](const Path& at) {
        // With the fingerprint of its relief edits, which the new route, that has none, takes away.
        ASSERT_EQ(must(run_process(route("examples/plan-2km.json", at / "earlier",
                                         {"--retouches", path_text(source_file("examples/edits.json"))})))
                      .code,
                  0);
        set_up_sides(at, run);
        const Files earlier = read_file_hashes(at / "earlier.hashes");
        const Files newer = read_file_hashes(at / "newer.hashes");
        ASSERT_THAT(earlier, SizeIs(11));
        ASSERT_THAT(newer, SizeIs(10));
        for (const auto& [name, hash] : newer) EXPECT_NE(earlier.at(name), hash) << name;
    });
    std::optional<Sweep> sweep;
    if (set_up) {
        sweep = sweep_of(*set_up, {
                                      .run = run,
                                      .recovery = [&](const Path& out) { return route("examples/absent.json", out); },
                                      .set = geo::route_file_set(),
                                  });
    }

    const auto counts = kill_at_every_change(sweep, folder.path());
    if (!counts) return;
    EXPECT_GT(counts->killed, 40U);
    EXPECT_GT(counts->newer, 5U);
    std::printf("brix route: killed at %zu points, then %zu earlier and %zu new routes\n", counts->killed,
                counts->earlier, counts->newer);
}

/// Kills the run at each call that renames or removes a file, in turn, which is where its switch lies, from the earlier
/// set each time. Hands `cut` the name of each point that left the journal standing, and `whole` that of each other
/// point at which it was killed. Gives the number of points of the first kind once the sweep is whole.
std::optional<size_t> at_each_point_of_the_switch(const Sweep& sweep, const Path& out, const Path& work,
                                                  const std::function<void(const std::string& name)>& cut,
                                                  const std::function<void(const std::string& name)>& whole) {
    constexpr const char* switches[] = {"rename", "renameat", "unlink", "unlinkat"};
    const auto every_one = [](uint64_t count) {
        std::vector<uint64_t> points(count);
        std::iota(points.begin(), points.end(), 1);
        return points;
    };
    size_t cuts = 0;
    size_t reached = 0;
    const std::vector<std::string> points =
        sweep_points([&] { return points_of(sweep, 0, switches, work, every_one); });
    for (const std::string& text : points) {
        const KillPoint point = point_of(text);
        start_from_earlier(sweep, out);
        const Finished killed =
            must(run_process(under_strace(sweep.run(out),
                                          {"-f", "-qq", "-o", "/dev/null", "-e", format("trace={}", point.call), "-e",
                                           format("inject={}:signal=KILL:when={}", point.call, point.point)},
                                          point.one_processor)));
        const std::string name = format("{} {}", point.call, point.point);
        if (killed.code == 0) {
            ADD_FAILURE() << name << ": ran to its end, short of a point counted";
            continue;
        }
        ++reached;
        const bool in_switch = file_set_state(out, sweep.set) == SetState::Interrupted;
        cuts += in_switch;
        (in_switch ? cut : whole)(name);
    }
    if (!points.empty()) expect_earlier_kept(sweep);
    const auto totals = sweep_totals(reached, {{"cuts", cuts}});
    if (!totals) return std::nullopt;
    return totals->at("cuts");
}

/// A reader of a folder whose switch was cut short: while the test holds the folder's lock, it refuses with
/// `refusal` and leaves the switch; then it finishes it and the folder holds the new set whole.
void expect_finished_by_reader(const Sweep& sweep, const Path& out, const std::string& name,
                               const std::function<Finished()>& read, const std::string& refusal) {
    {
        const auto held = must(lock_folder(out, ".brix-verrou"));
        ASSERT_TRUE(held) << name;
        const Finished refused = read();
        EXPECT_EQ(refused.code, 1) << name;
        EXPECT_EQ(refused.errors, refusal) << name;
        EXPECT_EQ(file_set_state(out, sweep.set), SetState::Interrupted) << name;
    }
    const Finished finished = read();
    EXPECT_EQ(file_set_state(out, sweep.set), SetState::Whole) << name << "\n" << finished.errors;
    EXPECT_EQ(files_of(out), sweep.newer) << name;
}

/// `brix route` over an earlier route, cut short in its switch; then `brix stage` reads that folder. It reads the new
/// route, having finished the switch itself, or, while another holds the folder's lock, refuses saying who will.
TEST_F(KilledOverAStage, RouteCutShortIsFinishedByTheStageThatReadsIt) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    const auto route = [&](std::string_view plan, const Path& out) {
        return Command{program("brix"), {"route", "--plan", path_text(source_file(plan)), "--out", path_text(out)}};
    };
    // A game whose one container is damaged: the stage fails once it has read the route and said which it read, before
    // its first step, and writes nothing.
    const Path damaged_game = folder / "damaged-game";
    must(create_folders(damaged_game));
    must(replace_file(damaged_game / "global.utoc", "damaged"));
    const auto stage_reads = [&](const Path& out) {
        return must(run_process(brix({"stage", path_text(damaged_game), path_text(out), path_text(folder / "stage")})));
    };
    const auto route_line = [](const Finished& stage) { return stage.output.substr(0, stage.output.find('\n')); };
    const auto run = [&](const Path& out) { return route("examples/plan-10km.json", out); };
    // The lines that the stage writes of each route, read once.
    const auto set_up = sweep_set_up(folder / "set-up", [&](const Path& at) {
        write_inputs(at);
        ASSERT_EQ(must(run_process(route("examples/plan-2km.json", at / "earlier"))).code, 0);
        must(replace_file(at / "earlier.line", route_line(stage_reads(at / "earlier"))));
        set_up_sides(at, run);
        must(replace_file(at / "newer.line", route_line(stage_reads(out))));
    });
    if (set_up) read_inputs(*set_up);
    const Sweep sweep = set_up ? sweep_of(*set_up, {.run = run, .set = geo::route_file_set()}) : Sweep{};
    const std::string earlier_line = set_up ? must(read_text_file(*set_up / "earlier.line")) : "";
    const std::string newer_line = set_up ? must(read_text_file(*set_up / "newer.line")) : "";
    if (set_up) {
        ASSERT_THAT(earlier_line, StartsWith("route « Essai 2 km » : "));
        ASSERT_NE(newer_line, earlier_line);
    }

    const std::string refusal = format(
        "erreur : route invalide : route.json : écriture interrompue : un autre brix écrit dans {} et la finira : "
        "attends qu'il finisse\n",
        path_text(out));
    const auto cuts = at_each_point_of_the_switch(
        sweep, out, folder.path(),
        [&](const std::string& name) {
            expect_finished_by_reader(
                sweep, out, name, [&] { return stage_reads(out); }, refusal);
            const Finished read = stage_reads(out);
            EXPECT_EQ(route_line(read), newer_line) << name << "\n" << read.errors;
        },
        // Killed before its journal, or after it went: one route stands whole, and is read.
        [&](const std::string& name) {
            const Finished read = stage_reads(out);
            EXPECT_THAT(route_line(read), AnyOf(Eq(earlier_line), Eq(newer_line))) << name << "\n" << read.errors;
        });
    if (!cuts) return;
    EXPECT_GT(*cuts, 3U);
    std::printf("brix route: cut %zu times in its switch, each finished by the stage that read it\n", *cuts);
}

/// `brix stage` over an earlier build, cut short in its switch; then `brix check` reads the container, having
/// finished the switch itself, or, while another holds the folder's lock, refuses saying who will.
TEST_F(KilledOverAStage, BuildCutShortIsFinishedByTheCheckThatReadsIt) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    const auto run = [&](const Path& out) { return stage(route(1100), out); };
    const auto set_up = sweep_set_up(folder / "set-up", [&](const Path& at) {
        write_inputs(at);
        ASSERT_EQ(must(run_process(stage(route(900), at / "earlier"))).code, 0);
        set_up_sides(at, run);
    });
    if (set_up) read_inputs(*set_up);
    const Sweep sweep = set_up ? sweep_of(*set_up, {.run = run, .set = stage::stage_file_set("BrixStage")}) : Sweep{};
    const Path utoc = out / "brix_s_brixstage_P.utoc";
    const auto check = [&] { return must(run_process(brix({"check", path_text(utoc)}))); };

    const std::string refusal = format(
        "erreur : conteneur invalide : {} : écriture interrompue : un autre brix écrit dans {} et la finira : "
        "attends qu'il finisse\n",
        path_text(utoc), path_text(out));
    const auto cuts = at_each_point_of_the_switch(
        sweep, out, folder.path(),
        [&](const std::string& name) {
            expect_finished_by_reader(sweep, out, name, check, refusal);
            EXPECT_EQ(check().code, 0) << name;
        },
        [&](const std::string&) {});
    if (!cuts) return;
    EXPECT_GT(*cuts, 3U);
    std::printf("brix stage: cut %zu times in its switch, each finished by the check that read it\n", *cuts);
}

/// `brix clone` over an earlier clone, killed in its switch once with the earlier `.utoc` still standing and once with
/// it gone; then each reader of a container over a copy of that folder, reached by its path, through a link to the
/// folder, and through links to the container's files from another folder. Each finishes the switch where the files
/// really lie, and reads the new set.
TEST_F(KilledOverAStage, CloneCutShortIsFinishedByEachReaderHoweverItReachesTheContainer) {
    if (!has_strace()) GTEST_SKIP() << "strace is missing";
    write_inputs(folder.path());
    const FileSet set = stage::stage_file_set("BrixStage");
    const std::string name = "brix_s_brixstage_P";
    must(create_folders(earlier_copy));
    ASSERT_EQ(must(run_process(clone("none", earlier_copy))).code, 0);
    const Path whole = folder / "whole";
    must(create_folders(whole));
    ASSERT_EQ(must(run_process(clone("all", whole))).code, 0);
    const Files newer = files_of(whole);
    const Finished listed = must(run_process(brix({"ls", path_text(whole / (name + ".utoc")), "_Generated_"})));
    const size_t asset_at = listed.output.find("_Generated_");
    ASSERT_NE(asset_at, std::string::npos) << listed.output;
    // Of the new set alone: the earlier clone holds no generated cell.
    const std::string asset = listed.output.substr(asset_at, listed.output.find('\n', asset_at) - asset_at);
    const Path whole_repacked = folder / "whole-repacked";
    must(create_folders(whole_repacked));
    ASSERT_EQ(must(run_process(brix({"repack", path_text(whole / (name + ".utoc")), path_text(whole_repacked)}))).code,
              0);

    // A cut state of each kind, found by killing the clone at each point of a call in turn.
    std::map<bool, Path> cuts;  // by whether the earlier `.utoc` still stands
    for (const char* call : {"fsync", "unlinkat", "renameat", "rename"}) {
        must(remove_tree(out));
        std::filesystem::copy(earlier_copy, out);
        const char* const calls[] = {call};
        const uint64_t count = calls_made(clone("all", out), calls, folder / "strace.log", [] {}).at(call).last;
        for (uint64_t point = 1; point <= count && cuts.size() < 2; ++point) {
            must(remove_tree(out));
            std::filesystem::copy(earlier_copy, out);
            std::ignore = must(run_process(
                under_strace(clone("all", out), {"-f", "-qq", "-o", "/dev/null", "-e", format("trace={}", call), "-e",
                                                 format("inject={}:signal=KILL:when={}", call, point)})));
            if (file_set_state(out, set) != SetState::Interrupted) continue;
            const bool standing = std::filesystem::exists(out / (name + ".utoc"));
            if (cuts.contains(standing)) continue;
            const Path kept = folder / (standing ? "cut-standing" : "cut-gone");
            std::filesystem::copy(out, kept);
            cuts[standing] = kept;
        }
    }
    ASSERT_EQ(cuts.size(), 2U) << "no cut state of each kind";

    struct Reader {
        const char* what;
        std::vector<std::string> (*arguments)(const std::string& utoc, const std::string& asset, const Path& work);
    };
    const Reader readers[] = {
        {"toc",
         [](const std::string& utoc, const std::string&, const Path&) {
             return std::vector{std::string("toc"), utoc};
         }},
        {"ls",
         [](const std::string& utoc, const std::string&, const Path&) {
             return std::vector{std::string("ls"), utoc};
         }},
        {"check",
         [](const std::string& utoc, const std::string&, const Path&) {
             return std::vector{std::string("check"), utoc};
         }},
        {"cat",
         [](const std::string& utoc, const std::string& asset, const Path&) {
             return std::vector{std::string("cat"), utoc, asset};
         }},
        {"dump",
         [](const std::string& utoc, const std::string& asset, const Path&) {
             return std::vector{std::string("dump"), utoc, asset};
         }},
        {"repack",
         [](const std::string& utoc, const std::string&, const Path& work) {
             return std::vector{std::string("repack"), utoc, path_text(work / "repacked")};
         }},
    };
    struct Way {
        const char* what;
        Path (*reach)(const Path& stage_folder, const Path& work, const std::string& name);
    };
    const Way ways[] = {
        {"by its path", [](const Path& stage_folder, const Path&,
                           const std::string& name) { return stage_folder / (name + ".utoc"); }},
        {"through a link to its folder",
         [](const Path& stage_folder, const Path& work, const std::string& name) {
             std::filesystem::create_directory_symlink(stage_folder, work / "link");
             return work / "link" / (name + ".utoc");
         }},
        {"through links to its files from another folder",
         [](const Path& stage_folder, const Path& work, const std::string& name) {
             must(create_folders(work / "elsewhere"));
             for (const char* extension : {".utoc", ".ucas"})
                 std::filesystem::create_symlink(stage_folder / (name + extension),
                                                 work / "elsewhere" / (name + extension));
             return work / "elsewhere" / (name + ".utoc");
         }},
    };
    size_t row = 0;
    for (const auto& [standing, cut] : cuts) {
        for (const Reader& reader : readers) {
            for (const Way& way : ways) {
                const std::string row_name =
                    format("{} {}, the earlier .utoc {}", reader.what, way.what, standing ? "standing" : "gone");
                const Path work = folder / format("row-{}", row++);
                must(create_folders(work));
                const Path stage_folder = work / "stage";
                must(create_folders(work / "repacked"));
                std::filesystem::copy(cut, stage_folder);
                const Path utoc = way.reach(stage_folder, work, name);
                const Finished read = must(run_process(brix(reader.arguments(path_text(utoc), asset, work))));
                EXPECT_EQ(read.code, 0) << row_name << "\n" << read.errors;
                EXPECT_EQ(file_set_state(stage_folder, set), SetState::Whole) << row_name;
                EXPECT_EQ(files_of(stage_folder), newer) << row_name;
                if (reader.what == std::string_view("repack")) {
                    EXPECT_EQ(files_of(work / "repacked"), files_of(whole_repacked)) << row_name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace marl::test
