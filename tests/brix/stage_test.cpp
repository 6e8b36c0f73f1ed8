#include "marl-stage/stage.hpp"

#include <gmock/gmock.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <thread>

#include "marl-base/number.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-iostore/names.hpp"
#include "standin/checker/checker.hpp"
#include "standin/game/host.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"
#include "tests/support/sweep.hpp"
#include "tests/support/tracing.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// Where `brix stage` writes the default stage's .ucas until it is whole.
const std::string ucas_temporary = iostore::container_temporary_name(stage::stage_container_name("BrixStage"), "ucas");

/// A hash of every file under the folder, by relative path; folders count as empty files.
std::map<std::string, uint64_t> contents_of(const Path& folder) {
    std::map<std::string, uint64_t> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const Bytes bytes = is_file(entry) ? must(read_file(entry)) : Bytes();
        contents[path_text(entry.path().lexically_relative(folder))] = std::hash<std::string_view>()(as_text(bytes));
    }
    return contents;
}

struct LevelCommand : Test {
    const TempFolder folder;
    const Path out = folder / "out";
    standin::InstalledGame game;

    void install(const standin::Game& described = standin::describe_game()) {
        game = must(standin::write_game(described, folder / "game"));
    }

    std::string straight_route(double length_m) const {
        const Path path = folder / format("route-{:.0f}", length_m);
        must(standin::write_route(standin::straight_route(length_m), path));
        return path_text(path);
    }

    Command stage_command(const std::string& route, const std::vector<std::string>& options = {}) const {
        Command command{program("brix"),
                        {"stage", path_text(game.paks), route, path_text(out)},
                        {{"BRIX_USMAP", path_text(game.usmap)}}};
        command.arguments.insert(command.arguments.end(), options.begin(), options.end());
        return command;
    }

    Finished stage(const std::string& route, const std::vector<std::string>& options = {}) const {
        return must(run_process(stage_command(route, options)));
    }

    Json side_file(const char* name) const { return json(must(read_text_file(out / name))); }

    /// The command killed at its `point`th call of `call`, which does not happen; none when strace is missing.
    static std::optional<Finished> killed_at(Command command, std::string_view call, int point) {
        return traced(std::move(command),
                      {"-e", format("trace={}", call), "-e", format("inject={}:signal=KILL:when={}", call, point)});
    }

    /// The command run under strace with its `words`; none when strace is missing.
    static std::optional<Finished> traced(Command command, std::vector<std::string> words) {
        const auto strace = run_process({"strace", {"-V"}});
        if (on_windows || !strace || strace->code != 0) return std::nullopt;
        words.insert(words.begin(), {"-f", "-o", "/dev/null"});
        words.push_back(path_text(command.program));
        command.arguments.insert(command.arguments.begin(), words.begin(), words.end());
        command.program = "strace";
        // The leak check of a sanitized build refuses to run under a tracer, and would fail every run.
        command.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        return must(run_process(command));
    }

    /// The command under strace -f with its `words`.
    static Command under_strace(Command command, std::vector<std::string> words) {
        words.insert(words.begin(), "-f");
        words.push_back(path_text(command.program));
        command.arguments.insert(command.arguments.begin(), words.begin(), words.end());
        command.program = "strace";
        // The leak check of a sanitized build refuses to run under a tracer, and would fail every run.
        command.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        return command;
    }

    /// The files of an earlier build.
    void write_earlier_build() const {
        for (const char* name : {"brix_s_brixstage_P.utoc", "brix_s_brixstage_P.ucas", "brix_s_brixstage_P.pak",
                                 "objets.json", "menu.json"}) {
            folder.write(format("out/{}", name), name);
        }
        folder.write("out/.brix-verrou", "");
    }
};

using StageCommand = LevelCommand;
using CloneCommand = LevelCommand;

TEST_F(StageCommand, BuildsAStraightRoadTheSameTwiceAndLeavesTheGameAlone) {
    install();
    const auto game_before = contents_of(game.program_files);
    const std::string route = straight_route(1100);
    const Finished brix = stage(route, {"--id", "Ligne7", "--unknown"});
    ASSERT_EQ(brix.errors, "");
    EXPECT_EQ(brix.code, 0);

    const Path utoc = out / "brix_s_ligne7_P.utoc";
    uint64_t size = 0;
    for (const char* extension : {".utoc", ".ucas", ".pak"})
        size += must(file_info(Path(utoc).replace_extension(extension))).size;
    const std::string lines[] = {
        " » : 1100 m, largeur 6.0..6.0 m, relief oui\nétape 1/8 sol (",
        " s)\nétape 2/8 hote (",
        "\nétape 8/8 notes (",
        "\nboîte physique : 4000 × 3000 m\n",
        "\nchrono : départ 100 m, arrivée 1000 m, HUD 1100 m, splines 111 points\n",
        "\nchronométré : 800 m ; 5 notes\n",
        format("\nniveau : /Game/BRIX/Stages/Ligne7/Ligne7\nécrit : {} ({:.1f} Mo)\nmenu : {}\n", path_text(utoc),
               size / 1e6, side_file("menu.json").text()),
    };
    for (const std::string& line : lines) EXPECT_THAT(brix.output, HasSubstr(line));
    EXPECT_EQ(run("brix", {"check", path_text(utoc)}).code, 0);
    EXPECT_THAT(must(standin::check_stage(game.paks, game.usmap, utoc)).faults, IsEmpty());

    const Json anchors = side_file("objets.json")["reperes_defaut"];
    for (const auto& [key, metres] : {std::pair{"controle", 80}, {"depart", 110}, {"arrivee", 910}, {"stop", 1000}}) {
        EXPECT_NEAR(anchors[key].as_f64().value(), metres, 0.01) << key;
    }
    EXPECT_THAT(side_file("menu.json").text(),
                AllOf(StartsWith(R"({"km":0.8,"secteurs":[0.44,0.36],"depart":)"),
                      HasSubstr(R"("altitude":[100.0,100.0],"largeur":6.0,"asphalte":0.0,"images":)")));

    const auto first_build = contents_of(out);
    EXPECT_THAT(first_build, SizeIs(6));
    EXPECT_EQ(stage(route, {"--id", "Ligne7"}).code, 0);
    EXPECT_EQ(contents_of(out), first_build);
    EXPECT_EQ(contents_of(game.program_files), game_before);
}

TEST_F(StageCommand, AFailedOrKilledRebuildLeavesTheEarlierBuildWhole) {
    install();
    write_earlier_build();
    const auto earlier = contents_of(out);

    const Finished brix = stage(straight_route(140));
    EXPECT_EQ(brix.errors, "erreur : cellule de jeu invalide : route trop courte : 12 m chronométrés, 500 au moins\n");
    EXPECT_EQ(brix.code, 1);
    EXPECT_EQ(contents_of(out), earlier);

    Process process = must(Process::start(stage_command(straight_route(3000))));
    std::string output;
    for (uint8_t byte = 0; !output.contains("étape 1/8") && process.output.read({&byte, 1}) == 1;)
        output += static_cast<char>(byte);
    process.kill_tree();
    EXPECT_NE(must(process.wait()), 0);
    auto left = contents_of(out);
    EXPECT_EQ(left.erase(ucas_temporary), 1);
    EXPECT_EQ(left, earlier);
}

#ifndef _WIN32  // Wine's links are its host's
/// The output folder is resolved once: a link that names it and is pointed elsewhere while the build runs, into the
/// game perhaps, leads nothing there.
TEST_F(StageCommand, WritesWhereItCheckedThoughTheLinkToItIsPointedElsewhere) {
    install();
    const Path first = folder / "first";
    const Path elsewhere = folder / "elsewhere";
    must(create_folders(first));
    must(create_folders(elsewhere));
    std::filesystem::create_directory_symlink(first, out);
    Process process = must(Process::start(stage_command(straight_route(3000))));
    std::string output;
    for (uint8_t byte = 0; !output.contains("étape 1/8") && process.output.read({&byte, 1}) == 1;)
        output += static_cast<char>(byte);
    must(remove_file(out));
    std::filesystem::create_directory_symlink(elsewhere, out);
    std::jthread errors([&] { EXPECT_EQ(process.errors.read_to_end(), ""); });
    EXPECT_THAT(output + process.output.read_to_end(),
                HasSubstr(format("\nécrit : {} (", path_text(out / "brix_s_brixstage_P.utoc"))));
    EXPECT_EQ(must(process.wait()), 0);
    EXPECT_EQ(run("brix", {"check", path_text(first / "brix_s_brixstage_P.utoc")}).code, 0);
    EXPECT_TRUE(is_file(first / "menu.json"));
    EXPECT_THAT(contents_of(elsewhere), IsEmpty());
}

/// Every command holds the folder that it checked and locked: the folder moved away and a link or another folder put
/// at its name, or a parent so replaced, once the checks are done, takes none of its files elsewhere.
TEST_F(LevelCommand, WritesOnlyInTheFolderItCheckedWhateverItsNameLeadsToLater) {
    install();
    const Path source = folder / "source";
    must(create_folders(source));
    ASSERT_EQ(run("brix", {"clone", path_text(game.paks), path_text(source)}).code, 0);
    const std::string route = straight_route(1100);
    const std::string plan = path_text(source_file("examples/plan-2km.json"));
    const std::pair<std::vector<std::string>, std::string> commands[] = {
        {{"stage", path_text(game.paks), route, "{}"}, "brix_s_brixstage_P.utoc"},
        {{"clone", path_text(game.paks), "{}"}, "brix_s_brixhafrenclone_P.utoc"},
        {{"repack", path_text(source / "brix_s_brixhafrenclone_P.utoc"), "{}"}, "brix_s_brixhafrenclone_P.utoc"},
        {{"registry", path_text(game.paks), "{}"}, "zz_brix_registry_9999_P.utoc"},
        {{"route", "--plan", plan, "--out", "{}"}, "route.json"},
    };
    namespace fs = std::filesystem;
    // Each moves the output folder `p/real` or its parent away, to where it is held from then, and puts something at
    // the name that leads to another folder, which must stay empty.
    struct Swapped {
        Path held;
        Path intruder;
    };
    using Swap = std::function<Swapped(const Path& p, const Path& elsewhere)>;
    const std::pair<std::string, Swap> swaps[] = {
        {"folder, for a link",
         [](const Path& p, const Path& elsewhere) {
             fs::rename(p / "real", p / "real.old");
             fs::create_directory_symlink(elsewhere, p / "real");
             return Swapped{p / "real.old", elsewhere};
         }},
        {"parent, for a link",
         [](const Path& p, const Path& elsewhere) {
             fs::rename(p, with_suffix(p, ".old"));
             fs::create_directory_symlink(elsewhere.parent_path(), p);
             return Swapped{with_suffix(p, ".old") / "real", elsewhere};
         }},
        {"folder, for a folder",
         [](const Path& p, const Path&) {
             fs::rename(p / "real", p / "real.old");
             fs::create_directory(p / "real");
             return Swapped{p / "real.old", p / "real"};
         }},
    };
    int cases = 0;
    for (const auto& [arguments, written] : commands) {
        for (const auto& [swap_name, swap] : swaps) {
            const Path root = folder / format("cas-{}", ++cases);
            const Path p = root / "p";
            const Path elsewhere = root / "ailleurs" / "real";
            must(create_folders(p / "real"));
            must(create_folders(elsewhere));
            Command command{program("brix"), arguments, {{"BRIX_USMAP", path_text(game.usmap)}}};
            std::ranges::replace(command.arguments, std::string("{}"), path_text(p / "real"));
            // Held just after it took its lock, its checks done, while the folder is swapped.
            // Whatever is made in the intruder, even if removed again, is seen.
            const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_GE(watch, 0);
            std::optional<Swapped> swapped;
            std::jthread swapper([&] {
                if (!eventually([&] { return is_file(p / "real" / ".brix-verrou"); })) return;
                swapped = swap(p, elsewhere);
                inotify_add_watch(watch, swapped->intruder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE);
            });
            const auto brix =
                traced(std::move(command), {"-e", "trace=flock", "-e", "inject=flock:delay_exit=1500000"});
            if (!brix) GTEST_SKIP() << "strace is missing";
            swapper.join();
            const std::string label = arguments[0] + ", " + swap_name;
            ASSERT_TRUE(swapped) << label;
            EXPECT_EQ(brix->code, 0) << label << brix->errors;
            EXPECT_TRUE(is_file(swapped->held / to_path(written))) << label;
            EXPECT_THAT(contents_of(swapped->intruder), IsEmpty()) << label;
            char event[4096];
            EXPECT_LT(read(watch, event, sizeof event), 0) << label << ": a file was made or removed in the intruder";
            close(watch);
        }
    }
}

/// A file of /proc, whose size the system gives as 0.
std::string proc_text(const Path& path) {
    std::string text;
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return text;
    char block[4096];
    for (ssize_t got; (got = ::read(file, block, sizeof block)) > 0;) text.append(block, static_cast<size_t>(got));
    ::close(file);
    return text;
}

/// Whether a process that this one started, at any depth, and named `name` stands stopped by its tracer in one of the
/// system calls `calls`, as a tracer's delay at the call's entry holds it.
bool held_in_call(std::string_view name, std::initializer_list<long> calls) {
    // "1234 (brix) t 1233 …": the name in parentheses, then the state and the parent.
    std::map<uint64_t, std::pair<uint64_t, bool>> processes;  // parent, and whether it is the one held
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const auto id = parse_u64(path_text(entry.path().filename()));
        if (!id) continue;
        const std::string stat = proc_text(entry.path() / "stat");
        const size_t named = stat.rfind(')');
        const std::vector<std::string_view> words =
            split(std::string_view(stat).substr(std::min(named, stat.size())), ' ');
        if (named == std::string::npos || words.size() < 3) continue;
        const bool is_named = stat.find(format(" ({})", name)) != std::string::npos;
        const std::string call = proc_text(entry.path() / "syscall");
        const auto number = parse_u64(split(call, ' ').front());
        const bool held =
            is_named && words[1] == "t" && number && std::ranges::count(calls, static_cast<long>(*number));
        processes[*id] = {parse_u64(words[2]).value_or(0), held};
    }
    const uint64_t self = own_process_id();
    for (const auto& [id, process] : processes) {
        if (!process.second) continue;
        for (uint64_t up = process.first; up > 1 && processes.contains(up); up = processes[up].first) {
            if (up == self) return true;
        }
    }
    return false;
}

/// A parent of the output folder turned into a link into the game once the first check is done leads the folders that
/// the build makes there; the check of the folder made refuses it, and takes them away again.
TEST_F(StageCommand, LeavesNoFolderInTheGameThatAParentTurnedIntoALinkLedItToMake) {
    install();
    const Path game_folder = game.paks.parent_path();
    const auto game_before = contents_of(game_folder);
    const Path p = folder / "p";
    must(create_folders(p));
    Command command = stage_command(straight_route(1100));
    std::ranges::replace(command.arguments, path_text(out), path_text(p / "neuf/profond"));
    // Held at its first making of a folder, before it reaches p: swapped once the system shows it held there.
    std::atomic<bool> ended = false;
    std::atomic<bool> held = false;
    std::jthread swapper([&] {
        if (!eventually([&] { return (held = held_in_call("brix", {SYS_mkdir, SYS_mkdirat})) || ended; })) return;
        if (!held) return;
        while (!is_folder(with_suffix(p, ".old"))) {
            std::error_code moved;
            std::filesystem::rename(p, with_suffix(p, ".old"), moved);
            if (moved) system_clock().wait(0.05);
        }
        std::filesystem::create_directory_symlink(game_folder, p);
    });
    const auto brix =
        traced(command, {"-e", "trace=mkdirat,mkdir", "-e", "inject=mkdirat,mkdir:delay_enter=2000000:when=1"});
    ended = true;
    if (!brix) GTEST_SKIP() << "strace is missing";
    swapper.join();
    ASSERT_TRUE(held) << "brix was never seen held at its first making of a folder";
    EXPECT_EQ(brix->errors, format("erreur : sortie invalide : {} : la spéciale s'écrit hors du dossier du jeu {}\n",
                                   path_text(p / "neuf/profond"), path_text(game_folder.parent_path().parent_path())));
    EXPECT_EQ(brix->code, 1);
    EXPECT_EQ(contents_of(game_folder), game_before);
}

/// A folder of the game mounted a second time elsewhere, at whatever depth, is the game's folder by another path, and
/// is refused as its own path is; a folder beside the game, or the one that holds it, mounted so, is written.
TEST_F(LevelCommand, RefusesAFolderOfTheGameMountedElsewhere) {
    install();
    const std::string route = straight_route(1100);
    const Path content = game.paks.parent_path();
    const Path install_folder = content.parent_path().parent_path();
    const Path beside = folder / "ailleurs";
    must(create_folders(content / "x"));
    must(create_folders(beside));
    const auto game_before = contents_of(game.program_files);
    const std::pair<std::vector<std::string>, std::string> commands[] = {
        {{"stage", path_text(game.paks), route, "{}"}, "la spéciale s'écrit hors du dossier du jeu {}"},
        {{"clone", path_text(game.paks), "{}", "--cells", "none"}, "le clone s'écrit hors du dossier du jeu {}"},
        {{"registry", path_text(game.paks), "{}"},
         "le registre s'écrit hors du dossier du jeu {}, puis s'installe dans ~mods"},
        {{"repack", path_text(game.paks / "pakchunk0-Windows.utoc"), "{}"},
         "la copie s'écrit hors du dossier du jeu {}"},
    };
    // The refusal of the command `command` into `output`, which names the output and the game's folder.
    const auto refusal_of = [&](size_t command, const Path& output) {
        return format("sortie invalide : {} : {}", path_text(output),
                      fmt::format(fmt::runtime(commands[command].second), path_text(install_folder)));
    };
    // Each command into `output`, or into a folder of its own there; the game's Paks folder named `paks`.
    const auto run_all = [&](const Path& output, bool apart, const Path& paks) {
        std::vector<Finished> runs;
        for (const auto& [arguments, refusal] : commands) {
            const Path into = apart ? output / arguments[0] : output;
            if (apart) must(create_folders(into));
            Command command{program("brix"), arguments, {{"BRIX_USMAP", path_text(game.usmap)}}};
            std::ranges::replace(command.arguments, std::string("{}"), path_text(into));
            for (std::string& argument : command.arguments) {
                if (argument.starts_with(path_text(game.paks))) {
                    argument.replace(0, path_text(game.paks).size(), path_text(paks));
                }
            }
            runs.push_back(must(run_process(command)));
        }
        return runs;
    };
    const Path bound_twice = folder / "lie-de-lie";
    const std::pair<Path, Path> refused[] = {
        {game.paks, out},
        {content, out},
        {content, out / "Paks"},
        {install_folder, out},
        {content / "x", out},
        {game.executable.parent_path(), out},
        {content / "x", bound_twice},
    };
    for (const auto& [mounted, output] : refused) {
        must(create_folders(out));
        std::string why_not;
        const auto bound = BindMount::make(mounted, out, why_not);
        if (!bound) GTEST_SKIP() << why_not;
        std::optional<BindMount> bound_again;
        if (output == bound_twice) {
            must(create_folders(bound_twice));
            bound_again = BindMount::make(out, bound_twice, why_not);
            ASSERT_TRUE(bound_again) << why_not;
        }
        const auto runs = run_all(output, false, game.paks);
        for (size_t command = 0; command < runs.size(); ++command) {
            // The copy's own folder is refused before the game is looked for.
            const bool own_folder = must(file_info(output)).identity == must(file_info(game.paks)).identity;
            const std::string refusal =
                commands[command].first[0] == "repack" && own_folder
                    ? "repack invalide : le dossier de sortie doit être différent de celui du conteneur"
                    : refusal_of(command, output);
            EXPECT_EQ(runs[command].errors, format("erreur : {}\n", refusal))
                << path_text(mounted) << " " << path_text(output);
            EXPECT_EQ(runs[command].code, 1);
        }
        bound_again.reset();
        EXPECT_EQ(contents_of(game.program_files), game_before) << path_text(mounted);
    }
    const auto install_before = contents_of(install_folder);
    for (const Path& mounted : {beside, install_folder.parent_path()}) {
        std::string why_not;
        const auto bound = BindMount::make(mounted, out, why_not);
        ASSERT_TRUE(bound) << why_not;
        for (const Finished& run : run_all(out / "sortie", true, game.paks)) {
            EXPECT_EQ(run.code, 0) << path_text(mounted) << " " << run.errors;
        }
        EXPECT_TRUE(is_file(mounted / "sortie/clone/brix_s_brixhafrenclone_P.utoc")) << path_text(mounted);
    }
    EXPECT_EQ(contents_of(install_folder), install_before);
    // The Paks folder given through a mount of it: the game lies where the Paks folder itself lies, and its folders
    // named by their own paths are the game's.
    const Path paks_bound = folder / "paks-lie";
    must(create_folders(paks_bound));
    std::string why_not;
    const auto paks_mount = BindMount::make(game.paks, paks_bound, why_not);
    ASSERT_TRUE(paks_mount) << why_not;
    for (const Path& output : {content / "x", game.executable.parent_path()}) {
        const auto runs = run_all(output, false, paks_bound);
        for (size_t command = 0; command < runs.size(); ++command) {
            EXPECT_EQ(runs[command].errors, format("erreur : {}\n", refusal_of(command, output))) << path_text(output);
            EXPECT_EQ(runs[command].code, 1);
        }
    }
    EXPECT_EQ(contents_of(install_folder), install_before);
}

/// A lock file that cannot be made, in a folder that takes no new file, is named once.
TEST_F(LevelCommand, NamesTheLockThatItCannotMakeOnce) {
    install();
    must(create_folders(out));
    const Path lock = out / ".brix-verrou";
    const Path source = folder / "source";
    must(create_folders(source));
    ASSERT_EQ(run("brix", {"clone", path_text(game.paks), path_text(source)}).code, 0);
    const std::vector<std::string> commands[] = {
        {"stage", path_text(game.paks), straight_route(1100), path_text(out)},
        {"clone", path_text(game.paks), path_text(out)},
        {"repack", path_text(source / "brix_s_brixhafrenclone_P.utoc"), path_text(out)},
        {"registry", path_text(game.paks), path_text(out)},
    };
    for (const auto& arguments : commands) {
        // The first open finds no lock file; the second, which makes it, is refused.
        const auto refused =
            traced({program("brix"), arguments, {{"BRIX_USMAP", path_text(game.usmap)}}},
                   {"-P", path_text(lock.filename()), "-e", "trace=openat", "-e", "inject=openat:error=EPERM:when=2"});
        if (!refused) GTEST_SKIP() << "strace is missing";
        EXPECT_EQ(refused->errors,
                  format("erreur : écriture impossible : {} : Operation not permitted\n", path_text(lock)))
            << arguments[0];
        EXPECT_EQ(refused->code, 1);
    }
}
#endif

/// Windows takes a container's name in another case for the same files: a copy of a stage's container so named is
/// refused before anything is written, where it would replace the stage's container and leave its side files.
TEST_F(LevelCommand, RefusesACopyOfAStagesContainerNamedInAnotherCase) {
    install();
    const Path source = folder / "source";
    must(create_folders(source));
    ASSERT_EQ(run("brix", {"clone", path_text(game.paks), path_text(source), "--id", "AttS"}).code, 0);
    must(create_folders(out));
    int copies = 0;
    for (const char* name : {"BRIX_S_ATTS_P", "brix_s_AttS_P", "Brix_S_atts_p"}) {
        // Each copy in a folder of its own, as Windows takes names that differ in case for one file.
        const Path copy = folder / format("copie-{}", ++copies);
        must(create_folders(copy));
        for (const char* extension : {".utoc", ".ucas"}) {
            std::filesystem::copy_file(source / to_path(format("brix_s_atts_P{}", extension)),
                                       copy / to_path(format("{}{}", name, extension)));
        }
        const Finished refused = run("brix", {"repack", path_text(copy / format("{}.utoc", name)), path_text(out)});
        EXPECT_EQ(refused.errors,
                  format("erreur : nom de conteneur invalide : \"{}\" : celui de la spéciale brix_s_atts_P dans une "
                         "autre casse\n",
                         name));
        EXPECT_EQ(refused.code, 1);
        EXPECT_THAT(contents_of(out), IsEmpty()) << name;
    }
}

#ifndef _WIN32
/// A route folder that brix route replaces while brix stage reads it is refused: the rasters read after the switch
/// are another route's than the route.json read before it.
TEST_F(StageCommand, RefusesARouteReplacedWhileItReadsIt) {
    install();
    const auto strace = run_process({"strace", {"-V"}});
    if (!strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
    const std::string route = straight_route(1100);
    const Path log = folder / "strace.log";
    // Held at its open of the terrain, after route.json was read, for as long as the hold lasts. The route is replaced
    // in that time but for a machine too busy to do it in a fraction of it: then the run says nothing of the case, and
    // it is made again with a longer hold. Each open of either file is held, route.json's too, for the rasters may be
    // opened by another thread than route.json, and a tracer counts a thread's calls apart.
    const Path terrain = to_path(route) / "terrain.raw";
    for (const int hold_s : {4, 30}) {
        std::filesystem::remove(log);
        Command held = stage_command(route);
        held.arguments.insert(
            held.arguments.begin(),
            {"-f", "-o", path_text(log), "-P", path_text(to_path(route) / "route.json"), "-P", path_text(terrain), "-e",
             "trace=openat", "-e", format("inject=openat:delay_enter={}:when=1+", hold_s * 1'000'000),
             path_text(held.program)});
        held.program = "strace";
        Process process = must(Process::start(held));
        std::jthread output([&] { std::ignore = process.output.read_to_end(); });
        ASSERT_TRUE(eventually([&] { return read_text_file(log).value_or("").contains("route.json"); }));
        const auto read = std::chrono::steady_clock::now();
        must(standin::write_route(standin::straight_route(1100), to_path(route)));
        const bool in_time = std::chrono::steady_clock::now() - read < std::chrono::seconds(hold_s) / 2;
        const std::string said = process.errors.read_to_end();
        const int code = must(process.wait());
        if (!in_time && hold_s != 30) {
            must(remove_tree(out));
            must(create_folders(out));
            continue;
        }
        ASSERT_TRUE(in_time) << "the route was replaced after the hold";
        EXPECT_THAT(said, HasSubstr("erreur : route invalide : route.json : écriture interrompue\n"));
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(is_file(out / "brix_s_brixstage_P.utoc"));
        break;
    }
}
#endif

/// A brix started by a program that is not ours ends when it is done, as any command does: neither a shell that exits
/// nor a thread that ends takes it along.
TEST_F(StageCommand, RunsToItsEndWhateverStartedItEnds) {
    if (on_windows) GTEST_SKIP() << "no shell to start it from";
    install();
    const Command build = stage_command(straight_route(1100));
    // As from a terminal, which is none of ours: the shell goes while brix builds.
    Command shell{"bash", {"-c", R"(nohup "$0" "$@" >/dev/null 2>&1 & sleep 1; exit 0)", path_text(build.program)}};
    shell.arguments.insert(shell.arguments.end(), build.arguments.begin(), build.arguments.end());
    shell.environment = build.environment;
    Process bash = must(Process::start(shell, Process::Mode::Outliving));
    EXPECT_EQ(bash.output.read_to_end() + bash.errors.read_to_end(), "");
    EXPECT_EQ(must(bash.wait()), 0);
    ASSERT_TRUE(eventually([&] { return is_file(out / "menu.json"); })) << "brix was ended before it finished";
    File lock = must(File::append(out / ".brix-verrou"));
    EXPECT_TRUE(eventually([&] { return must(lock.try_lock()); }));

    must(remove_tree(out));
    // The thread that started it ends once it builds.
    std::optional<Process> started;
    std::string output;
    std::thread([&] {
        started = must(Process::start(build));
        for (uint8_t byte = 0; !output.contains("étape 1/8") && started->output.read({&byte, 1}) == 1;)
            output += static_cast<char>(byte);
    }).join();
    std::jthread errors([&] { EXPECT_EQ(started->errors.read_to_end(), ""); });
    EXPECT_THAT(output + started->output.read_to_end(), HasSubstr("\nétape 8/8 notes ("));
    EXPECT_EQ(must(started->wait()), 0);
}

/// A folder holds one stage, whole or cut short in its switch: another id's build would share its side files, which
/// neither build's recovery would know as the other's.
TEST_F(StageCommand, RefusesASecondStageInItsFolder) {
    install();
    const std::string route = straight_route(1100);
    ASSERT_EQ(stage(route, {"--id", "Une"}).code, 0);
    const std::string refusal =
        format("erreur : sortie invalide : {} contient déjà la spéciale brix_s_une_P : une spéciale par dossier\n",
               path_text(out));
    const auto whole = contents_of(out);
    Finished other = stage(route, {"--id", "Deux"});
    EXPECT_EQ(other.errors, refusal);
    EXPECT_EQ(other.code, 1);
    EXPECT_EQ(contents_of(out), whole);
    EXPECT_EQ(stage(route, {"--id", "UNE"}).code, 0) << "the same stage, whatever the case of its id";

    // Killed once its journal stands: the first rename is the journal's, the second the switch's first move.
    const auto killed = killed_at(stage_command(route, {"--id", "Une"}), "renameat", 2);
    if (!killed) GTEST_SKIP() << "strace is missing";
    ASSERT_NE(killed->code, 0);
    ASSERT_TRUE(is_file(out / ".brix_s_une_P.bascule"));
    other = stage(route, {"--id", "Deux"});
    EXPECT_EQ(other.errors, refusal);
    EXPECT_EQ(contents_of(out), whole) << "the switch cut short is finished, as the first stage's next run would";
    ASSERT_EQ(stage(route, {"--id", "Une"}).code, 0);
    EXPECT_EQ(contents_of(out), whole);
}

/// Only a whole stage keeps another out of its folder. What runs of another id left there (a switch cut short, a
/// journal that no switch wrote, temporary files, a folder at one of its names) is finished, cleared or named as a run
/// of that id would, by every command that writes a stage's container, and never taken for a stage.
TEST_F(LevelCommand, TakesWhatAnotherStageLeftForWhatItIs) {
    install();
    const std::string route = straight_route(1100);
    ASSERT_EQ(stage(route, {"--id", "Autre"}).code, 0);
    const Path whole = folder / "whole";
    std::filesystem::copy(out, whole);
    // The first rename is the journal's, the second the switch's first move.
    const auto killed = killed_at(stage_command(route, {"--id", "Autre"}), "renameat", 2);
    if (!killed) GTEST_SKIP() << "strace is missing";
    ASSERT_TRUE(is_file(out / ".brix_s_autre_P.bascule"));
    const Path cut = folder / "cut";
    std::filesystem::copy(out, cut);
    const Path source = folder / "source";
    must(create_folders(source));
    ASSERT_EQ(run("brix", {"clone", path_text(game.paks), path_text(source), "--id", "Deux"}).code, 0);

    const Path journal = out / ".brix_s_autre_P.bascule";
    const std::vector<std::string> temporaries = {".brix_s_autre_P.ucas.tmp", ".brix_s_autre_P.utoc.tmp",
                                                  ".brix_s_autre_P.bascule.tmp"};
    const auto plant_temporaries = [&] {
        for (const std::string& name : temporaries) must(write_file(out / to_path(name), "left"));
    };
    const auto plant_journal = [&] {
        must(write_file(journal, "{{{"));
        plant_temporaries();
    };
    enum class Outcome { Refused, ClearedThenRefused, ClearedThenWritten, Written, Named };
    struct Leftover {
        const char* what;
        std::optional<Path> base;
        std::function<void()> plant;
        Outcome outcome;
    };
    std::vector<Leftover> leftovers = {
        {"a stage whole", whole, [] {}, Outcome::Refused},
        {"a switch cut short", cut, [] {}, Outcome::Refused},
        {"a journal that no switch wrote, beside the stage", whole, plant_journal, Outcome::ClearedThenRefused},
        {"a journal that no switch wrote", std::nullopt, plant_journal, Outcome::ClearedThenWritten},
        {"temporary files", std::nullopt, plant_temporaries, Outcome::Written},
        {"a folder at a member's name", std::nullopt, [&] { folder.write("out/brix_s_autre_P.utoc/x", ""); },
         Outcome::Written},
        // No run of ours makes a folder there, and what it holds may be anybody's: it stays, and every run stops on
        // it, as a run of that id would.
        {"a folder at a temporary name", std::nullopt, [&] { folder.write("out/.brix_s_autre_P.ucas.tmp/x", ""); },
         Outcome::Named},
    };
#ifndef _WIN32  // Wine's links are its host's, which it follows as plain files
    // A stage stands whole in files at its names, as the library takes it for built: the very bytes reached through a
    // link are no build of this folder's, and through a second name, as a backup by links gives, they are.
    const auto link_to_whole = [&](const char* extension) {
        return [&, extension] {
            const Path file = out / to_path(format("brix_s_autre_P.{}", extension));
            must(remove_file(file));
            std::filesystem::create_symlink(whole / file.filename(), file);
        };
    };
    leftovers.push_back({"a link at its table of contents", whole, link_to_whole("utoc"), Outcome::Written});
    leftovers.push_back({"a link at its data", whole, link_to_whole("ucas"), Outcome::Written});
    leftovers.push_back({"a stage whole by second names", std::nullopt,
                         [&] {
                             for (const Path& file : must(list_folder(whole)))
                                 std::filesystem::create_hard_link(file, out / file.filename());
                         },
                         Outcome::Refused});
#endif
    const Command commands[] = {
        stage_command(route, {"--id", "Deux"}),
        {program("brix"), {"clone", path_text(game.paks), path_text(out), "--id", "Deux"}},
        {program("brix"), {"repack", path_text(source / "brix_s_deux_P.utoc"), path_text(out)}},
    };
    const std::string refusal =
        format("erreur : sortie invalide : {} contient déjà la spéciale brix_s_autre_P : une spéciale par dossier\n",
               path_text(out));
    const auto cleared = [&](const char* left) {
        return AllOf(
            StartsWith(format("erreur : bascule invalide : {} : ", path_text(journal))),
            EndsWith(format(" ; retiré avec les fichiers temporaires, brix_s_autre_P reste {} : relance\n", left)));
    };
    for (const Command& command : commands) {
        for (const auto& [what, base, plant, outcome] : leftovers) {
            const std::string name = format("{} over {}", command.arguments[0], what);
            must(remove_tree(out));
            if (base) {
                std::filesystem::copy(*base, out);
            } else {
                must(create_folders(out));
            }
            plant();
            const auto before = contents_of(out);
            Finished brix = must(run_process(command));
            if (outcome == Outcome::ClearedThenRefused || outcome == Outcome::ClearedThenWritten) {
                EXPECT_THAT(brix.errors, cleared(outcome == Outcome::ClearedThenRefused ? "entier" : "absent")) << name;
                EXPECT_EQ(brix.code, 1) << name;
                EXPECT_FALSE(is_file(journal)) << name;
                brix = must(run_process(command));
            }
            if (outcome == Outcome::Named) {
                const Path in_the_way = out / ".brix_s_autre_P.ucas.tmp";
                EXPECT_THAT(brix.errors,
                            StartsWith(format("erreur : écriture impossible : {} : ", path_text(in_the_way))))
                    << name;
                EXPECT_EQ(brix.code, 1) << name;
                EXPECT_TRUE(is_file(in_the_way / "x")) << name;
                EXPECT_FALSE(is_file(out / "brix_s_deux_P.utoc")) << name;
                continue;
            }
            if (outcome == Outcome::Written || outcome == Outcome::ClearedThenWritten) {
                EXPECT_EQ(brix.errors, "") << name;
                EXPECT_EQ(brix.code, 0) << name;
                EXPECT_TRUE(is_file(out / "brix_s_deux_P.utoc")) << name;
                for (const std::string& temporary : temporaries)
                    EXPECT_FALSE(is_file(out / to_path(temporary))) << name << ": " << temporary;
                continue;
            }
            EXPECT_EQ(brix.errors, refusal) << name;
            EXPECT_EQ(brix.code, 1) << name;
            EXPECT_FALSE(is_file(out / "brix_s_deux_P.utoc")) << name;
            if (outcome == Outcome::Refused && base == whole) {
                EXPECT_EQ(contents_of(out), before) << name;
            }
            // What was cut short is the other stage's whole again.
            EXPECT_FALSE(is_file(journal)) << name;
            EXPECT_EQ(run("brix", {"check", path_text(out / "brix_s_autre_P.utoc")}).code, 0) << name;
        }
    }
}

/// A journal that cannot be read for a moment, as a scanner may hold it, may yet be a switch's own: the run that cannot
/// read it stops and names it, and leaves it, for the next run to finish the switch.
TEST_F(StageCommand, KeepsAJournalThatItCannotRead) {
    install();
    const std::string route = straight_route(1100);
    ASSERT_EQ(stage(route).code, 0);
    // The first rename is the journal's, the second the switch's first move.
    const auto killed = killed_at(stage_command(route), "renameat", 2);
    if (!killed) GTEST_SKIP() << "strace is missing";
    const Path journal = out / ".brix_s_brixstage_P.bascule";
    ASSERT_TRUE(is_file(journal));
    const auto cut = contents_of(out);

    const auto unread = traced(stage_command(route), {"-P", path_text(journal.filename()), "-e", "trace=openat", "-e",
                                                      "inject=openat:error=EACCES"});
    EXPECT_THAT(unread->errors, HasSubstr(format("lecture impossible : {} : Permission denied", path_text(journal))));
    EXPECT_EQ(unread->code, 1);
    EXPECT_EQ(contents_of(out), cut) << "the journal and the switch that it records stay";
    ASSERT_EQ(stage(route).code, 0);
    EXPECT_FALSE(is_file(journal));
}

#ifndef _WIN32
/// A journal that no switch wrote is not acted on: the run that meets it takes it away with the temporary files,
/// leaves the earlier build or route as it stands, says so by the journal's name, and stops; the next run writes.
TEST_F(LevelCommand, ClearsAJournalThatNoSwitchWroteAndSaysSoOnce) {
    install();
    const Path victim = folder.write("victim", "untouched");
    struct Writer {
        Command command;
        Path out;
        std::string set;
        std::string temporary;
    };
    const Path route_out = folder / "route";
    const Writer writers[] = {
        {stage_command(straight_route(1100)), out, "brix_s_brixstage_P", ucas_temporary},
        {{program("brix"),
          {"route", "--plan", path_text(source_file("examples/plan-2km.json")), "--out", path_text(route_out)}},
         route_out,
         "route",
         "route.json.tmp"},
    };
    for (const auto& [command, written, set, temporary] : writers) {
        ASSERT_EQ(must(run_process(command)).code, 0) << set;
        const auto before = contents_of(written);
        const Path journal = written / to_path(format(".{}.bascule", set));
        const std::pair<std::function<void()>, std::string> plants[] = {
            {[&] { must(write_file(journal, "{{{")); }, "JSON invalide ligne 1"},
            {[&] { must(write_file(journal, R"({"format": "brix-bascule/1", "poser": [], "oter": ["../victim"]})")); },
             "fichier hors du jeu"},
            {[&] { must(create_folders(journal)); }, "pas un fichier ordinaire"},
            {[&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }, "pas un fichier ordinaire"},
            {[&] { ASSERT_EQ(::symlink(victim.c_str(), journal.c_str()), 0); }, "pas un fichier ordinaire"},
        };
        for (const auto& [plant, why] : plants) {
            plant();
            must(write_file(written / to_path(temporary), "left"));
            const Finished refused = must(run_process(command));
            EXPECT_THAT(
                refused.errors,
                AllOf(StartsWith(format("erreur : bascule invalide : {} : ", path_text(journal))), HasSubstr(why),
                      EndsWith(format(" ; retiré avec les fichiers temporaires, {} reste entier : relance\n", set))))
                << set;
            EXPECT_EQ(refused.code, 1);
            EXPECT_EQ(contents_of(written), before) << set << ": " << why;
        }
        EXPECT_EQ(must(read_text_file(victim)), "untouched");
        EXPECT_EQ(must(run_process(command)).code, 0) << set;
    }
}
#endif

TEST_F(StageCommand, SaysThatItCouldNotWriteItsOutput) {
    install();
    write_earlier_build();
    const auto earlier = contents_of(out);
    // A folder at a temporary name, which no write can take the place of.
    folder.write("out/" + ucas_temporary + "/x", "");
    const Finished brix = stage(straight_route(720));
    EXPECT_THAT(brix.errors, StartsWith("erreur : écriture impossible : "));
    EXPECT_EQ(brix.code, 1);
    must(remove_tree(out / ucas_temporary));
    EXPECT_EQ(contents_of(out), earlier);
}

/// As the registry does.
TEST_F(StageCommand, NamesTheTypeMappingsThatDoNotRead) {
    install();
    const Bytes whole = must(read_file(game.usmap));
    const Path usmap = folder.write("coupé.usmap", as_text(ByteView(whole).first(whole.size() / 2)));
    must(create_folders(out));
    const std::vector<std::string> commands[] = {
        {"stage", path_text(game.paks), straight_route(720), path_text(out)},
        {"registry", path_text(game.paks), path_text(out)},
    };
    for (const auto& arguments : commands) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(usmap)}});
        EXPECT_THAT(brix.errors,
                    StartsWith(format("erreur : usmap invalide : {} : fichier tronqué (", path_text(usmap))))
            << arguments[0];
        EXPECT_EQ(brix.code, 1) << arguments[0];
    }
}

TEST_F(LevelCommand, WriteNoFolderThatAnotherRunWrites) {
    install();
    const Path stale = folder.write("out/" + ucas_temporary, "left by a killed run");
    const Path lock = out / ".brix-verrou";
    Process holder = must(Process::start({program("puppet"), {"hold", path_text(lock)}}));
    ASSERT_TRUE(eventually([&] { return is_file(with_suffix(lock, ".held")); }));
    must(remove_file(with_suffix(lock, ".held")));

    const std::string paks = path_text(game.paks);
    const std::string refusal = format(
        "erreur : sortie invalide : un autre brix écrit déjà dans {} : attends qu'il "
        "finisse\n",
        path_text(out));
    const std::vector<std::string> commands[] = {
        {"stage", paks, straight_route(3000), path_text(out)},
        {"clone", paks, path_text(out)},
        {"registry", paks, path_text(out)},
        {"repack", path_text(game.paks / "pakchunk0-Windows.utoc"), path_text(out)},
        {"route", "--plan", path_text(source_file("examples/plan-2km.json")), "--out", path_text(out)},
    };
    for (const auto& command : commands) {
        Command run{program("brix"), command, {{"BRIX_USMAP", path_text(game.usmap)}}};
        const Finished refused = must(run_process(run));
        EXPECT_EQ(refused.errors, refusal) << command[0];
        EXPECT_EQ(refused.code, 1) << command[0];
    }
    EXPECT_TRUE(is_file(stale));

    holder.kill_tree();
    EXPECT_NE(must(holder.wait()), 0);
    EXPECT_EQ(stage(straight_route(140)).code, 1);
    EXPECT_FALSE(is_file(stale)) << "a run clears what a killed one left, before it builds";
}

/// What the checks refuse comes before the lock, the first thing that these commands write; a folder that cannot be
/// used is named.
TEST_F(LevelCommand, RefusesBeforeItWritesAndNamesTheFolderItCannotUse) {
    install();
    must(create_folders(out));
    const std::string paks = path_text(game.paks);
    const std::string missing = path_text(folder / "missing");
    const std::string game_utoc = path_text(game.paks / "pakchunk0-Windows.utoc");
    for (const char* extension : {".utoc", ".ucas"}) {
        std::filesystem::copy_file(game.paks / to_path(format("pakchunk0-Windows{}", extension)),
                                   folder.path() / to_path(format("mon pak{}", extension)));
    }
    folder.write("damaged/global.utoc", "damaged");
    folder.write("damaged/global.ucas", "");
    const auto cannot_read = [](const std::string& path) {
        return format("erreur : lecture impossible : {} : ", path);
    };

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"repack", game_utoc, missing}, cannot_read(missing)},
        {{"repack", path_text(folder / "mon pak.utoc"), path_text(out)},
         "erreur : nom de conteneur invalide : \"mon pak\"\n"},
        {{"clone", paks, missing}, cannot_read(missing)},
        {{"clone", missing, path_text(out)}, cannot_read(missing)},
        {{"clone", path_text(folder / "damaged"), path_text(out)},
         format("erreur : conteneur invalide : {} : fichier tronqué", path_text(folder / "damaged/global.utoc"))},
        {{"registry", paks, missing}, cannot_read(missing)},
        {{"registry", paks, path_text(out), "--stages", missing}, "erreur : lecture impossible : "},
        {{"stage", missing, straight_route(720), path_text(out)}, cannot_read(missing)},
        {{"stage", paks, missing, path_text(out)}, "erreur : lecture impossible : "},
        {{"stage", paks, straight_route(720), path_text(out), "--retouches", missing}, cannot_read(missing)},
    };
    for (const auto& [arguments, refusal] : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        EXPECT_THAT(brix.errors, StartsWith(refusal)) << join(arguments, " ");
        EXPECT_EQ(brix.code, 1);
        EXPECT_FALSE(is_file(out / ".brix-verrou")) << join(arguments, " ");
        must(remove_file_if_present(out / ".brix-verrou"));
    }
    // Nor does a refusal make the folder it was to write into, or any above it.
    const std::string fresh = path_text(folder / "neuf/sortie");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"stage", paks, missing, fresh}, {"stage", missing, straight_route(720), fresh}}) {
        EXPECT_EQ(run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}}).code, 1) << join(arguments, " ");
        EXPECT_FALSE(is_folder(folder / "neuf")) << join(arguments, " ");
    }
    EXPECT_EQ(run("brix", {"stage", paks, straight_route(720), fresh}).code, 1);
    EXPECT_FALSE(is_folder(folder / "neuf"));
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"registry", paks, path_text(out)},
                                                      {"stage", paks, straight_route(720), path_text(out)}}) {
        EXPECT_THAT(run("brix", arguments).errors, StartsWith("erreur : usmap invalide : donner BRIX_USMAP"))
            << arguments[0];
        EXPECT_FALSE(is_file(out / ".brix-verrou")) << arguments[0];
    }
}

/// `brix stage` killed at its Nth call of a system call that changes a file, for every N until it runs to its end:
/// its folder must then hold the earlier build or the new one, whole, or no table of contents at all.
TEST_F(StageCommand, KilledAtAnyChangeOfAFileLeavesABuildWholeOrAbsent) {
    const auto strace = run_process({"strace", {"-V"}});
    if (on_windows || !strace || strace->code != 0) GTEST_SKIP() << "strace is missing";
    const Path utoc = out / "brix_s_brixstage_P.utoc";
    // The game, the roads, the earlier build and the new table of contents, made once a sweep.
    const auto set_up = sweep_set_up(folder / "set-up", [&](const Path& at) {
        game = must(standin::write_game(standin::describe_game(), at / "game"));
        must(replace_file(at / "game.paths", path_text(game.paks) + "\n" + path_text(game.usmap)));
        for (const double length_m : {900, 1100})
            must(standin::write_route(standin::straight_route(length_m), at / format("route-{:.0f}", length_m)));
        ASSERT_EQ(stage(path_text(at / "route-900")).code, 0);
        std::filesystem::copy(out, at / "earlier");
        // What the earlier build is, written down before any run, which a writer through its second names would spoil.
        std::filesystem::copy_file(utoc, at / "earlier.utoc");
        write_file_hashes(at / "earlier.hashes", contents_of(out));
        ASSERT_EQ(stage(path_text(at / "route-1100")).code, 0);
        std::filesystem::copy_file(utoc, at / "newer.utoc");
    });
    const Path kept = set_up.value_or(Path()) / "earlier";
    const std::string route = path_text(set_up.value_or(Path()) / "route-1100");
    Bytes earlier_toc;
    std::map<std::string, uint64_t> earlier;
    Bytes newer;
    if (set_up) {
        const std::string paths = must(read_text_file(*set_up / "game.paths"));
        const auto [paks, usmap] = split_once(paths, "\n").value();
        game.paks = to_path(paks);
        game.usmap = to_path(usmap);
        earlier = read_file_hashes(*set_up / "earlier.hashes");
        earlier_toc = must(read_file(*set_up / "earlier.utoc"));
        newer = must(read_file(*set_up / "newer.utoc"));
    }
    // The earlier files as second names of those kept, which the build only ever renames over or removes; the lock is
    // a file of each folder's own.
    const auto start_from_earlier = [&] {
        must(remove_tree(out));
        must(create_folders(out));
        for (const Path& file : must(list_folder(kept))) {
            if (file.filename() == ".brix-verrou") {
                std::filesystem::copy_file(file, out / file.filename());
            } else {
                give_second_name(file, out / file.filename());
            }
        }
    };

    // Every point of each call, from one run that counts them all, and one past the last, at which the build must run
    // to its end: else the count missed some.
    const auto points = sweep_points([&] {
        start_from_earlier();
        const Path log = folder / "strace.log";
        const Finished counted = must(run_process(
            under_strace(stage_command(route), {"-o", path_text(log), "-e", "trace=unlinkat,renameat,fsync"})));
        EXPECT_EQ(counted.code, 0) << counted.errors;
        const std::string text = must(read_text_file(log));
        std::vector<std::string> all;
        for (const char* call : {"unlinkat", "renameat", "fsync"}) {
            const uint64_t last = most_calls_of_one_thread(text, call);
            for (uint64_t point = 1; point <= last + 1; ++point) all.push_back(format("{} {} {}", call, point, last));
        }
        return all;
    });
    size_t tried = 0;
    size_t reached = 0;
    for (const std::string& text : points) {
        const std::vector<std::string_view> words = split(text, ' ');
        ASSERT_EQ(words.size(), 3U) << text;
        const std::string call(words[0]);
        const uint64_t point = parse_u64(words[1]).value_or(0);
        const bool past_the_last = point > parse_u64(words[2]).value_or(0);
        const std::string name = format("{} {}", call, point);
        start_from_earlier();
        const Finished run_out = must(
            run_process(under_strace(stage_command(route), {"-o", "/dev/null", "-e", format("trace={}", call), "-e",
                                                            format("inject={}:signal=KILL:when={}", call, point)})));
        if (past_the_last) {
            EXPECT_EQ(run_out.code, 0) << name << ": killed past the last point counted";
            reached += run_out.code == 0;
            continue;
        }
        if (run_out.code == 0) {
            ADD_FAILURE() << name << ": ran to its end, short of a point counted";
            continue;
        }
        ++reached;
        ++tried;
        if (const auto toc = read_file(utoc)) {
            EXPECT_TRUE(*toc == newer || *toc == earlier_toc) << name;
            EXPECT_EQ(run("brix", {"check", path_text(utoc)}).code, 0) << name;
        }
        EXPECT_EQ(stage(route).code, 0) << name << " then again";
        EXPECT_EQ(must(read_file(utoc)), newer) << name;
    }
    if (!points.empty()) {
        EXPECT_EQ(contents_of(kept), earlier) << "the earlier build that every point starts from";
    }
    const auto totals = sweep_totals(reached, {{"tried", tried}});
    if (!totals) return;
    EXPECT_GT(totals->at("tried"), 8U);
    std::printf("%zu points tried\n", totals->at("tried"));
}

TEST_F(StageCommand, TellsWhatTheEditsDidBeforeItBuilds) {
    // A game that cannot be indexed ends the command before the build.
    install({});
    must(write_file(game.paks / "global.utoc", "damaged"));
    const std::string edits = path_text(source_file("examples/edits.json"));
    const std::string route = path_text(folder / "route");
    ASSERT_EQ(run("brix", {"route", "--plan", path_text(source_file("examples/plan-2km.json")), "--retouches", edits,
                           "--out", route})
                  .code,
              0);
    const Finished brix = stage(route, {"--retouches", edits});
    // These figures come from a separate calculation.
    EXPECT_THAT(brix.output,
                StartsWith("retouches (13) : relief 2, forêt 2, herbe 1, arbres 3, zones vides 1, repères 1, objets 3\n"
                           "    relief : 3748 mailles, de +0.00 à +4.47 m ; végétation : 194 houppiers posés, 3932 "
                           "mailles baissées, 929 essences\n"
                           "    repère depart voulu à 150 m\n"
                           "route « Essai 2 km » : 1899 m, largeur 5.0..6.5 m, relief oui\n"));
    EXPECT_EQ(brix.code, 1);
}

TEST_F(StageCommand, TellsWhichPackageTheGameLacks) {
    const std::string route = straight_route(50);
    for (const std::string& path : {std::string(standin::host_level_path), std::string(standin::host_baked_data_path),
                                    standin::host_cell(standin::game_cell_name)}) {
        standin::Game described = standin::describe_game();
        described.remove(path);
        install(described);
        EXPECT_EQ(stage(route).errors, format("erreur : paquet invalide : {:016x} absent des conteneurs de {}\n",
                                              iostore::package_id_from_name(path), path_text(game.paks)));
        EXPECT_THAT(contents_of(out), ElementsAre(Pair(".brix-verrou", _))) << "the lock, which stays for the next run";
    }
}

TEST_F(StageCommand, RefusesBadArguments) {
    install({});
    stage::Route nowhere = standin::straight_route(50);
    nowhere.origin.reset();
    const std::string route = path_text(folder / "nowhere");
    must(standin::write_route(nowhere, to_path(route)));
    const std::string no_edits = R"({"format": "brix-retouches/1", "retouches": []})";
    const auto edit_list = [&](size_t size) {
        return path_text(folder.write(format("{}.json", size), no_edits + std::string(size - no_edits.size(), ' ')));
    };

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--id"},
         "usage invalide : brix stage <dossier Paks> <dossier route> <dossier de sortie> [--id <Id>] [--retouches "
         "<retouches.json>]"},
        {{"--unknown", "value"}, "usage invalide : brix stage"},
        {{"--id", "Mon-Col", "--retouches"}, "id invalide : Mon-Col : lettres et chiffres ASCII"},
        {{"--id", std::string(49, 'a')}, "id invalide : aaa"},
        {{"--id", std::string(48, 'a'), "--retouches", edit_list(1 << 20)},
         "retouches invalide : route sans origine (latitude, longitude de A)"},
        {{"--retouches", edit_list((1 << 20) + 1)}, ".json : 1048577 octets"},
    };
    for (const auto& [options, error] : cases) {
        const Finished brix = stage(route, options);
        EXPECT_EQ(brix.code, 1);
        EXPECT_THAT(brix.errors, HasSubstr(error));
    }
}

TEST_F(StageCommand, CreatesNothingInsideTheGame) {
    install({});
    // The Paks folder lies in the game's Content folder, and the whole game folder is the game's.
    const Path game_folder = game.paks.parent_path().parent_path();
    for (const char* name : {"Binaries/Win64", "Content/Movies"}) must(create_folders(game_folder / name));
    const auto before = contents_of(game.program_files);

    const std::string paks = path_text(game.paks);
    const std::string utoc = path_text(game.paks / "pakchunk0-Windows.utoc");
    const auto inside = [&](const Path& path) { return path_text(game_folder / path); };
    // Each names the output as given, then Steam's folder of the game, which holds the game's own.
    const std::string stage = "la spéciale s'écrit hors du dossier du jeu {}";
    const std::string clone = "le clone s'écrit hors du dossier du jeu {}";
    const std::string registry = "le registre s'écrit hors du dossier du jeu {}, puis s'installe dans ~mods";
    const std::string repack = "la copie s'écrit hors du dossier du jeu {}";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"stage", paks, "route", paks}, stage},
        {{"stage", paks, "route", inside("Content/Paks/~mods/new")}, stage},
        {{"stage", paks, "route", inside("Content/Paks/missing/../new")}, stage},
        {{"stage", paks, "route", inside("Binaries/Win64")}, stage},
        {{"stage", paks, "route", inside("Content")}, stage},
        {{"stage", paks, "route", inside("new")}, stage},
        {{"clone", paks, paks}, clone},
        {{"clone", paks, inside("Content/Movies")}, clone},
        {{"registry", paks, inside("Binaries")}, registry},
        {{"registry", paks, inside("Content")}, registry},
        {{"repack", utoc, path_text(game.paks / "..")}, repack},
        {{"repack", utoc, inside("Binaries/Win64")}, repack},
        // Steam's folder of the game, which holds the game's own folder beside its engine and launcher.
        {{"stage", paks, "route", inside("../new")}, stage},
        {{"clone", paks, inside("..")}, clone},
        {{"registry", paks, inside("..")}, registry},
        {{"repack", utoc, inside("..")}, repack},
    };
    for (const auto& [arguments, refusal] : cases) {
        const Finished brix = run("brix", arguments, {{"BRIX_USMAP", path_text(game.usmap)}});
        const std::string words = fmt::format(fmt::runtime(refusal), path_text(game_folder.parent_path()));
        EXPECT_EQ(brix.errors, format("erreur : sortie invalide : {} : {}\n", arguments.back(), words))
            << arguments[0] << " " << arguments.back();
        EXPECT_EQ(brix.code, 1);
    }
    EXPECT_EQ(contents_of(game.program_files), before);
}

TEST_F(CloneCommand, CopiesTheLevelWithTheChosenCells) {
    install();
    const auto clone = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"clone", path_text(game.paks), path_text(out)});
        return run("brix", options);
    };
    EXPECT_THAT(clone({}).errors, StartsWith("erreur : lecture impossible : "));
    EXPECT_FALSE(is_folder(out));
    must(create_folders(out));

    const Path utoc = out / "brix_s_essai42_P.utoc";
    EXPECT_THAT(clone({"--id", "Essai42", "--other", "value", "--cells", "22VG"}).output,
                AllOf(StartsWith(format(
                          "{} → /Game/BRIX/Stages/Essai42/DA_Essai42BakedData : 2 noms renommés, 2 exports rehachés\n"
                          "/Game/Levels/WalesS4HafrenSouth → /Game/BRIX/Stages/Essai42/Essai42 : ",
                          standin::host_baked_data_path)),
                      HasSubstr("\n    reste : SM_WalesS4HafrenSouthTerrain0001\n"),
                      HasSubstr("\n1 cellules (0 noms citant encore l'hôte), "),
                      EndsWith(format(" Mo\nniveau : /Game/BRIX/Stages/Essai42/Essai42.Essai42\nécrit : {}\n",
                                      path_text(utoc)))));
    EXPECT_EQ(run("brix", {"check", path_text(utoc)}).code, 0);

    // A folder holds one stage.
    must(remove_tree(out));
    must(create_folders(out));
    EXPECT_THAT(clone({"--cells", "none"}).output,
                AllOf(HasSubstr("\n0 cellules"), EndsWith("brix_s_brixhafrenclone_P.utoc\n")));
    EXPECT_THAT(clone({"--cells"}).output, Not(HasSubstr("\n0 cellules")));
    EXPECT_EQ(clone({"--id", "Mon_Id"}).errors, "erreur : id invalide : Mon_Id : lettres et chiffres ASCII\n");
    EXPECT_THAT(clone({"extra"}).errors, StartsWith("erreur : usage invalide : brix clone"));
}

/// A clone, or a copy of a stage's container, over a build of its id, whole or cut short in its switch (which it
/// finishes first): the side files of that build leave with its container, and only the new container stays.
TEST_F(CloneCommand, TakesTheSideFilesOfABuildOfItsIdAwayWithItsContainer) {
    install();
    const Path source = folder / "source";
    must(create_folders(source));
    ASSERT_EQ(run("brix", {"clone", path_text(game.paks), path_text(source), "--id", "Essai42"}).code, 0);
    const std::string route = straight_route(1100);
    const std::vector<std::string> writers[] = {
        {"clone", path_text(game.paks), path_text(out), "--id", "Essai42"},
        {"repack", path_text(source / "brix_s_essai42_P.utoc"), path_text(out)},
    };
    for (const auto& writer : writers) {
        for (const bool cut_short : {false, true}) {
            const std::string name = format("{} over a build {}", writer[0], cut_short ? "cut short" : "whole");
            must(remove_tree(out));
            ASSERT_EQ(stage(route, {"--id", "Essai42"}).code, 0);
            if (cut_short) {
                // The first rename is the journal's, the second the switch's first move.
                const auto killed = killed_at(stage_command(route, {"--id", "Essai42"}), "renameat", 2);
                if (!killed) GTEST_SKIP() << "strace is missing";
                ASSERT_NE(killed->code, 0);
                ASSERT_TRUE(is_file(out / ".brix_s_essai42_P.bascule"));
            }

            const Finished written = run("brix", writer);
            EXPECT_EQ(written.errors, "") << name;
            EXPECT_EQ(written.code, 0) << name;
            std::vector<std::string> left;
            for (const auto& [file, hash] : contents_of(out)) left.push_back(file);
            EXPECT_THAT(left, ElementsAre(".brix-verrou", "brix_s_essai42_P.pak", "brix_s_essai42_P.ucas",
                                          "brix_s_essai42_P.utoc"))
                << name;
            EXPECT_EQ(run("brix", {"check", path_text(out / "brix_s_essai42_P.utoc")}).code, 0) << name;
        }
    }
}

}  // namespace
}  // namespace marl::test
