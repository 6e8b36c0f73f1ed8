// The bytes that brix route and brix stage write for the examples, kept as a recording: a change that moves one
// byte of them fails here, and is recorded again on purpose (BRIX_RECORD_DIGESTS=1, see below).

#include <gmock/gmock.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "brix-update/digest.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "standin/game/game.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// SHA-256 in lower-case hexadecimal, by path under the folder ('/' between names), of every regular file but the
/// build's lock.
using Digests = std::map<std::string, std::string>;

constexpr std::string_view recording_name = "tests/bytes/digests.txt";

// The name is both the run's folder and the first part of its files' names in the recording, so
// changing it changes the recording. `edits` must not be null, since its first character is read.
struct ExampleRun {
    const char* name;
    const char* plan;
    const char* edits;  ///< none when empty
};

// The thread count test takes the first entry. The order of the entries does not reach the
// recording, which is sorted by name.
constexpr ExampleRun runs[] = {
    {"r2", "examples/plan-2km.json", ""},
    {"r2e", "examples/plan-2km.json", "examples/edits.json"},
    {"r10", "examples/plan-10km.json", ""},
};

// Names are relative to `root`, not to `folder`, so that several runs share one map without
// clashing: with root /t and folder /t/r2, the file /t/r2/route/a becomes "r2/route/a".
void add_digests(const Path& root, const Path& folder, Digests& digests) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == ".brix-verrou") continue;
        const std::string name = entry.path().lexically_relative(root).generic_string();
        digests[name] = must(brix::update::sha256_file(entry.path())).sha256;
    }
}

// The map's order fixes the order of the lines, whatever order the folder was walked in.
std::string recording_text(const Digests& digests) {
    std::string text;
    for (const auto& [name, digest] : digests) text += format("{}  {}\n", digest, name);
    return text;
}

/// Limits the threads of this process, and so of the programs that it starts, to `count` of the processors that it
/// may use, as long as it lives.
class ProcessorLimit {
public:
    explicit ProcessorLimit(size_t count) {
#ifndef _WIN32
        // Zero means the calling thread, whose mask the programs started from it inherit. `all_`
        // keeps the full mask for the destructor to put back.
        if (sched_getaffinity(0, sizeof all_, &all_) != 0) throw std::runtime_error("sched_getaffinity");
        cpu_set_t some;
        CPU_ZERO(&some);
        // Takes the lowest allowed processors until there are `count` of them: from {2, 3, 5, 7}
        // and a count of 2 it keeps {2, 3}. Where fewer are allowed, it keeps them all.
        for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<size_t>(CPU_COUNT(&some)) < count; ++cpu) {
            if (CPU_ISSET(cpu, &all_)) CPU_SET(cpu, &some);
        }
        if (sched_setaffinity(0, sizeof some, &some) != 0) throw std::runtime_error("sched_setaffinity");
        limited_ = true;
#else
        std::ignore = count;
#endif
    }
    // A copy would put the full mask back at its own end, while the first value still has to
    // limit.
    ProcessorLimit(const ProcessorLimit&) = delete;
    ProcessorLimit& operator=(const ProcessorLimit&) = delete;
    ~ProcessorLimit() {
#ifndef _WIN32
        if (limited_) sched_setaffinity(0, sizeof all_, &all_);
#endif
    }

private:
#ifndef _WIN32
    cpu_set_t all_{};
    bool limited_ = false;
#endif
};

// The examples are built once for the suite, and the tests share the result through `built`, whose
// folder lasts until the suite ends.
struct ExampleBytes : Test {
    struct Built {
        TempFolder folder;
        standin::InstalledGame game;
        Digests digests;
    };
    static inline std::unique_ptr<Built> built;

    static void SetUpTestSuite() {
        built = std::make_unique<Built>();
        built->game = must(standin::write_game(standin::describe_game(), built->folder / "game"));
        for (const ExampleRun& run : runs) {
            const Path out = built->folder / run.name;
            build_route(run, out / "route");
            build_stage(run, out / "route", out / "stage");
            add_digests(built->folder.path(), out, built->digests);
        }
    }
    static void TearDownTestSuite() { built.reset(); }

    static std::vector<std::string> with_edits(std::vector<std::string> arguments, const ExampleRun& run) {
        if (*run.edits) arguments.insert(arguments.end(), {"--retouches", path_text(source_file(run.edits))});
        return arguments;
    }

    static void build_route(const ExampleRun& run, const Path& route) {
        // The cache lies beside the run folders, outside what is hashed. The `test::` is needed
        // because the parameter `run` hides the function.
        const Finished brix = test::run(
            "brix", with_edits({"route", "--plan", path_text(source_file(run.plan)), "--out", path_text(route)}, run),
            {{"XDG_CACHE_HOME", path_text(built->folder / "cache")}});
        ASSERT_EQ(brix.code, 0) << run.name << ": " << brix.errors;
    }

    static void build_stage(const ExampleRun& run, const Path& route, const Path& stage) {
        const Finished brix = test::run(
            "brix",
            with_edits({"stage", path_text(built->game.paks), path_text(route), path_text(stage), "--id", "BrixEssai"},
                       run),
            {{"BRIX_USMAP", path_text(built->game.usmap)}});
        ASSERT_EQ(brix.code, 0) << run.name << ": " << brix.errors;
    }
};

TEST_F(ExampleBytes, AreTheRecordedOnes) {
    const Path recording = source_file(recording_name);
    // Recording writes into the source tree and returns before the comparison.
    if (environment("BRIX_RECORD_DIGESTS") == "1") {
        must(write_file(recording, recording_text(built->digests)));
        std::cout << "recorded again: " << path_text(recording) << "\n";
        return;
    }
    EXPECT_EQ(recording_text(built->digests), must(read_text_file(recording)))
        << "brix route or brix stage wrote other bytes for the examples than those recorded in " << recording_name
        << ". If they change on purpose, record them again with BRIX_RECORD_DIGESTS=1 in the environment of this "
           "test, and say why in the commit.";
}

TEST_F(ExampleBytes, OfAStageAreTheSameAtAnyThreadCount) {
    const ExampleRun& run = runs[0];
    // An unknown count is taken as 1, which leaves only the single-thread build. With 8
    // processors, 1 and 8 are tried and 15 is skipped.
    const size_t processors = usable_processor_count().value_or(1);
    for (const size_t threads : {size_t{1}, size_t{8}, size_t{15}}) {
        if (threads > processors) {
            std::cout << "only " << processors << " processors: " << threads << " threads not tried\n";
            continue;
        }
        // The folders below repeat the run's layout, so that names relative to `stage` match those
        // of the first build, such as "r2/stage/a".
        const Path stage = built->folder / format("threads-{}", threads);
        {
            // The block ends the limit before the next pass, whose own limit can only choose among
            // the processors allowed at that moment: with a limit of 1 still in force, it could
            // not reach 8.
            const ProcessorLimit limit(threads);
            build_stage(run, built->folder / run.name / "route", stage / run.name / "stage");
        }
        Digests digests;
        add_digests(stage, stage / run.name, digests);
        Digests expected;
        // Only the stage is built again, from the first build's route, so the route's digests are
        // left out.
        for (const auto& [name, digest] : built->digests) {
            if (name.starts_with(format("{}/stage/", run.name))) expected[name] = digest;
        }
        EXPECT_EQ(digests, expected) << threads << " threads";
    }
}

}  // namespace
}  // namespace marl::test
