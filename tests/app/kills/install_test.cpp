#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"
#include "tests/support/tracing.hpp"

namespace marl::test {
namespace {

using Contents = std::map<std::string, Bytes>;

void restore(const Path& folder, const Contents& contents) {
    must(remove_tree(folder));
    must(create_folders(folder));
    for (const auto& [name, bytes] : contents) must(write_file(folder / to_path(name), bytes));
}

/// The container files, which the game reads, apart from the marker and the lock.
Contents containers_of(const Contents& contents) {
    Contents containers;
    for (const auto& [name, bytes] : contents) {
        if (name.ends_with(".ucas") || name.ends_with(".pak") || name.ends_with(".utoc")) containers[name] = bytes;
    }
    return containers;
}

Json marker_in(const Contents& contents) {
    const auto marker = contents.find(".brix-installe.json");
    return marker == contents.end() ? Json() : json(as_text(marker->second));
}

/// A game with one stage built and installed, then built again: the install of the second build is killed at each
/// change of a file of ~mods in turn, and so is an uninstall of the first, each followed by a start.
struct Kills : testing::Test {
    void SetUp() override {
        const auto strace = run_process({"strace", {"-V"}});
        if (on_windows || !strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
        game = must(standin::write_game(standin::describe_game(), home / "game"));
        mods = must(canonical_path(game.paks)) / "~mods";
    }

    Command start() const {
        return stagewright_command(
            home.path(), {"--sans-fenetre"},
            {{"ProgramFiles", path_text(game.program_files)}, {"ASAN_OPTIONS", "detect_leaks=0"}});
    }

    /// The stage "col" as a build leaves it, with a container of one chunk: the install copies and checks it as any.
    void build(size_t size, uint8_t fill) const {
        const Path built = library / "col/construit";
        must(create_folders(built));
        must(
            iostore::write_container_set(built, "brix_s_brixcol_P", "../../../", [&](iostore::ContainerWriter& writer) {
                return writer.add_chunk({.id = 7, .type = iostore::ChunkType::BulkData}, std::nullopt,
                                        Bytes(size, fill));
            }));
    }

    /// Every name that an install or an uninstall of the stage changes in ~mods.
    std::vector<std::string> touched_paths() const {
        std::vector<std::string> paths;
        for (const char* base : {"brix_s_brixcol_P", "zz_brix_registry_9999_P"}) {
            for (const char* extension : {".ucas", ".pak", ".utoc"}) {
                paths.push_back(path_text(mods / format("{}{}", base, extension)));
                paths.push_back(path_text(mods / format("{}{}.brix-tmp", base, extension)));
            }
        }
        for (const char* name : {".brix-installe.json", ".brix-installe.json.tmp", ".brix-installe.json.brix-tmp",
                                 ".brix-installe.json.bascule", ".brix-installe.json.bascule.tmp", ".brix-verrou"}) {
            paths.push_back(path_text(mods / name));
        }
        // The calls that name a file within ~mods held open, by its descriptor.
        paths.push_back(path_text(mods));
        return paths;
    }

    /// Makes the API call in an app traced as `tracing` says, on the files of ~mods. None when the app was killed
    /// first.
    std::optional<HttpReply> traced_call(std::string_view api_path, const std::vector<std::string>& tracing) const {
        RunningApp app(start());
        std::vector<std::string> words = {"-f"};
        for (const std::string& path : touched_paths()) words.insert(words.end(), {"-P", path});
        words.insert(words.end(), tracing.begin(), tracing.end());
        Process tracer = attach_tracer(app.process.id(), words);
        auto answer = app.request(api_path, Json::object());
        tracer.kill_tree();
        std::ignore = tracer.wait();
        if (!answer) return std::nullopt;
        EXPECT_EQ(answer->status, 200) << as_text(answer->body);
        return *std::move(answer);
    }

    /// How many times the API call makes each of `calls` on a file of ~mods, from ~mods as `contents`: the last point
    /// at which a sweep can kill it.
    std::map<std::string, uint64_t> points_of(std::string_view api_path, const Contents& contents,
                                              const std::vector<std::string>& calls) const {
        restore(mods, contents);
        const Path log = home / "trace.log";
        EXPECT_TRUE(traced_call(api_path, {"-o", path_text(log), "-e", format("trace={}", join(calls, ","))}));
        const std::string text = must(read_text_file(log));
        std::map<std::string, uint64_t> points;
        for (const std::string& call : calls) points[call] = most_calls_of_one_thread(text, call);
        return points;
    }

    /// Runs the API call in an app that is killed at its `point`th call of `call` on a file of ~mods. False when the
    /// call ran to its end first.
    bool killed_during(std::string_view api_path, std::string_view call, uint64_t point) const {
        return !traced_call(api_path, {"-o", "/dev/null", "-e", format("trace={}", call), "-e",
                                       format("inject={}:signal=KILL:when={}", call, point)});
    }

    /// Kills the API call at each of its points of each call in turn, from ~mods as `contents`, and checks each with
    /// `check`. Gives the count of kills of each call.
    std::map<std::string, uint64_t> sweep(std::string_view api_path, const Contents& contents,
                                          const std::function<void(const std::string& label)>& check) const {
        const std::vector<std::string> calls = {"rename", "renameat", "unlink", "unlinkat", "write"};
        std::map<std::string, uint64_t> kills;
        for (const auto& [call, last] : points_of(api_path, contents, calls)) {
            // One run past the last point counted, which must end whole: else the count missed some.
            for (uint64_t point = 1; point <= last + 1; ++point) {
                restore(mods, contents);
                const bool killed = killed_during(api_path, call, point);
                if (point > last) {
                    EXPECT_FALSE(killed) << api_path << " " << call << ": killed past the " << last
                                         << " points counted";
                    break;
                }
                if (!killed) {
                    ADD_FAILURE() << api_path << " " << call << ": ran to its end at point " << point << " of " << last;
                    break;
                }
                ++kills[call];
                check(format("{} killed at {} {}", api_path, call, point));
            }
        }
        return kills;
    }

    TempFolder home;
    standin::InstalledGame game;
    Path mods;
    Path library = home / "Stagewright/speciales";
};

/// Whether ~mods holds the install described by `containers` and the stage entries, whole, and the app says so.
bool holds_whole(RunningApp& app, const Contents& now, const Contents& containers, const Json& speciales) {
    const Json state = app.get("jeu");
    return containers_of(now) == containers && marker_in(now)["speciales"] == speciales &&
           state["installe"]["speciales"] == speciales && state["installe"]["registre"] == true &&
           state["alerte"].is_null();
}

TEST_F(Kills, AnInstallOrUninstallKilledAtAnyChangeOfAFileIsFinishedOrUndoneByTheNextStart) {
    Contents earlier;
    Json earlier_stages;
    build(40000, 1);
    must(write_file(library / "col/speciale.json", R"({"nom":"Col"})"));
    {
        RunningApp app(start());
        ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);
        earlier = folder_contents(mods);
        earlier_stages = marker_in(earlier)["speciales"];
    }
    build(60000, 2);
    Contents newer;
    for (const auto& [name, bytes] : folder_contents(library / "col/construit")) {
        if (name.starts_with("brix_s_")) newer[name] = bytes;
    }
    ASSERT_NE(newer.at("brix_s_brixcol_P.ucas"), earlier.at("brix_s_brixcol_P.ucas"));

    size_t total = 0;
    for (const std::string_view api_path : {"jeu/installer", "jeu/desinstaller"}) {
        const auto kills = sweep(api_path, earlier, [&](const std::string& label) {
            RunningApp app(start());
            const Contents now = folder_contents(mods);
            for (const Path& file : list_folder(mods).value_or(std::vector<Path>())) {
                const std::string name = path_text(file.filename());
                EXPECT_FALSE(name.ends_with(".brix-tmp") || name.ends_with(".tmp") || name.ends_with(".bascule"))
                    << label << ": " << name;
            }
            const bool was = holds_whole(app, now, containers_of(earlier), earlier_stages);
            if (api_path == "jeu/installer") {
                // The registry that the killed install had written, and the entries that it gave it.
                Contents placed = newer;
                for (const auto& [name, bytes] : folder_contents(library / ".jeu/registre")) {
                    if (name.starts_with("zz_")) placed[name] = bytes;
                }
                const Json stages = json(must(read_text_file(library / ".jeu/speciales.json")));
                EXPECT_TRUE(was || holds_whole(app, now, placed, stages)) << label << "\n"
                                                                          << app.get("jeu").pretty_text();
            } else {
                const bool gone = containers_of(now).empty() && !now.contains(".brix-installe.json") &&
                                  !now.contains(".brix-verrou") && app.get("jeu")["installe"].is_null();
                EXPECT_TRUE(was || gone) << label << "\n" << app.get("jeu").pretty_text();
            }
            const Json state = app.get("jeu");
            for (const Json& container : state["conteneurs"].items()) {
                EXPECT_EQ(container["notre"], true) << label << " " << container.text();
            }
            EXPECT_EQ(app.post(api_path).is_object(), true) << label;
        });
        for (const auto& [call, count] : kills) {
            std::printf("%s %s: %llu points\n", std::string(api_path).c_str(), call.c_str(),
                        static_cast<unsigned long long>(count));
            total += count;
        }
    }
    EXPECT_GT(total, 20U);
    RecordProperty("points", static_cast<int>(total));
}

/// An uninstall over a marker cut short, by which its text and the library still show every file as ours, killed at
/// each change of a file of ~mods: the uninstaller's next run finishes it, whatever journal the kill left, and leaves
/// another's file alone.
TEST_F(Kills, AnUninstallOverADamagedMarkerKilledAnywhereIsFinishedByTheNextRemoval) {
    build(40000, 1);
    {
        RunningApp app(start());
        ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);
    }
    Contents damaged = folder_contents(mods);
    const std::string text(as_text(damaged.at(".brix-installe.json")));
    const size_t cut = text.find("brix_s_brixcol_P.pak");
    ASSERT_NE(cut, std::string::npos);
    damaged[".brix-installe.json"] = to_bytes(as_bytes(text.substr(0, cut + 22)));
    damaged["theirs.pak"] = to_bytes(as_bytes("theirs"));
    Command removal = start();
    removal.arguments = {"--retirer-du-jeu", "--mods", path_text(mods)};

    size_t total = 0;
    for (const auto& [call, count] : sweep("jeu/desinstaller", damaged, [&](const std::string& label) {
             const auto removed = must(run_process(removal));
             EXPECT_EQ(removed.code, 0) << label << ": " << removed.errors;
             EXPECT_EQ(folder_contents(mods), Contents({{"theirs.pak", to_bytes(as_bytes("theirs"))}})) << label;
         })) {
        total += count;
    }
    EXPECT_GT(total, 10U);
    RecordProperty("points", static_cast<int>(total));
}

}  // namespace
}  // namespace marl::test
