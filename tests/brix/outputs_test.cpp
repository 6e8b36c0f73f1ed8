#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

#include "brix/command_table.hpp"
#include "marl-base/fnv.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "standin/game/game.hpp"
#include "standin/route/routes.hpp"
#include "tests/brix/cut_switch.hpp"
#include "tests/support/drives.hpp"
#include "tests/support/files.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// Every file and folder under `root`, a file by its size and the FNV-1a of its bytes, a link by where it leads, so
/// that a refused run that made a folder, wrote a file or replaced one shows.
std::map<std::string, std::string> tree_of(const Path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = path_text(entry.path().lexically_relative(root));
        if (entry.is_symlink()) {
            tree[name] = "-> " + path_text(std::filesystem::read_symlink(entry.path()));
        } else if (entry.is_directory()) {
            tree[name] = "<folder>";
        } else {
            const Bytes bytes = must(read_file(entry.path()));
            tree[name] = format("{} bytes, {:016x}", bytes.size(), fnv1a(bytes));
        }
    }
    return tree;
}

/// Where a writer is told to write, and where it must leave everything as it stood.
struct Target {
    std::string_view name;
    /// The output argument: a file for `brix mappings`, a folder for the others. It may set traps first.
    std::function<Path(const standin::InstalledGame& game, const TempFolder& folder)> place;
};

/// The output folder of a folder writer, or the file of `brix mappings`, for each target.
struct Writer {
    std::string_view name;
    std::string_view refusal;  ///< "{}" stands for the game's folder
    bool makes_its_folder;     ///< else the folder must stand
    std::function<std::vector<std::string>(const standin::InstalledGame& game, const TempFolder& folder,
                                           const Path& output)>
        arguments;
    /// The output at which the run would write over one of its own inputs.
    std::function<Path(const standin::InstalledGame& game, const TempFolder& folder)> over_input;
};

Path game_folder(const standin::InstalledGame& game) { return game.paks.parent_path().parent_path().parent_path(); }

/// A folder beside the inputs whose `name` is a second name of `input`.
Path folder_with_link(const TempFolder& folder, std::string_view name, const Path& input) {
    set_trap(Trap::HardLink, folder / "over" / name, input);
    return folder / "over";
}

/// Every writer, aimed into the game in each way, is refused in its own words, which name the output as given and the
/// game's folder, and leaves everything as it stood.
TEST(Outputs, NoWriterWritesIntoTheGameOrOverItsOwnInput) {
    const std::vector<Writer> writers = {
        {"mappings", "les correspondances s'écrivent hors du dossier du jeu {}", true,
         [](const auto&, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"mappings", path_text(folder / "copy/marl.exe"), "-o", path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "marl.usmap", folder / "copy/marl.exe") / "marl.usmap";
         }},
        {"route", "la route s'écrit hors du dossier du jeu {}", true,
         [](const auto&, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"route", "--plan", path_text(folder / "plan/plan.json"), "--out",
                                             path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "route.json", folder / "plan/plan.json");
         }},
        {"stage", "la spéciale s'écrit hors du dossier du jeu {}", true,
         [](const auto& game, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"stage", path_text(game.paks), path_text(folder / "route"),
                                             path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "objets.json", folder / "route/route.json");
         }},
        {"registry", "le registre s'écrit hors du dossier du jeu {}, puis s'installe dans ~mods", false,
         [](const auto& game, const TempFolder&, const Path& output) {
             return std::vector<std::string>{"registry", path_text(game.paks), path_text(output)};
         },
         [](const auto& game, const TempFolder& folder) {
             return folder_with_link(folder, "zz_brix_registry_9999_P.pak", game.usmap);
         }},
        {"clone", "le clone s'écrit hors du dossier du jeu {}", false,
         [](const auto& game, const TempFolder&, const Path& output) {
             return std::vector<std::string>{"clone", path_text(game.paks), path_text(output), "--cells", "none"};
         },
         nullptr},
        {"repack", "la copie s'écrit hors du dossier du jeu {}", false,
         [](const auto&, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"repack", path_text(folder / "mod/pakchunk1-Windows.utoc"),
                                             path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "pakchunk1-Windows.utoc", folder / "mod/pakchunk1-Windows.utoc");
         }},
    };
    // Every command that writes is among them.
    for (const brix::CommandRow& row : brix::command_table()) {
        if (row.writes.empty()) continue;
        EXPECT_TRUE(std::ranges::any_of(writers, [&](const Writer& writer) { return writer.name == row.word; }))
            << "brix " << row.word << " writes, and is not aimed into the game here";
    }
    // The drive letters and the mounts made for the case at hand.
    std::vector<test::DriveLetter> drives;
    std::vector<test::BindMount> mounts;
    // Each a file for `brix mappings`, a folder for the others.
    const std::vector<Target> targets = {
        {"inside Paks", [](const auto& game, const auto&) { return game.paks / "sortie"; }},
        {"inside the game elsewhere", [](const auto& game, const auto&) { return game_folder(game) / "Saved"; }},
        {"at the executable", [](const auto& game, const auto&) { return game.executable; }},
        {"at a container", [](const auto& game, const auto&) { return game.paks / "pakchunk0-Windows.utoc"; }},
        {"through a link into the game",
         [](const auto& game, const TempFolder& folder) {
             set_trap(Trap::SymbolicLink, folder / "link", game.paks.parent_path());
             return folder / "link/sortie";
         }},
        {"through '..' into the game",
         [](const auto& game, const TempFolder& folder) {
             std::filesystem::create_directories(folder / "up");
             set_trap(Trap::SymbolicLink, folder / "up/game", game.paks);
             return folder / "up/game/../Saved";
         }},
        // The root of another drive has no folder of the game above it. None where no drive letter can be made.
        {"by another drive letter of Paks",
         [&drives](const auto& game, const TempFolder&) {
             std::string why_not;
             auto drive = test::DriveLetter::make(game.paks, why_not);
             if (!drive) return Path();
             drives.push_back(std::move(*drive));
             return drives.back().root() / "sortie";
         }},
        // A drive letter of Steam's install folder stops the names on the way up from Paks at the game's own folder
        // below it: the engine's side of the install folder is the game's all the same.
        {"by a drive letter of the install folder",
         [&drives](const auto& game, const TempFolder&) {
             std::string why_not;
             auto drive = test::DriveLetter::make(game_folder(game), why_not);
             if (!drive) return Path();
             drives.push_back(std::move(*drive));
             return drives.back().root() / "Saved";
         }},
        // A mount of a folder of Steam's install folder beside the game's own folder, off the way to Paks: nothing of
        // the game above it, and under Wine named by another drive than the game. None where no mount can be made.
        {"by a bind mount of the engine's folder",
         [&mounts](const auto& game, const TempFolder&) {
             const Path engine = game_folder(game) / "Engine";
             std::filesystem::create_directories(engine);
             std::string why_not;
             auto mount = test::BindMount::at_new_folder(engine, why_not);
             if (!mount) return Path();
             mounts.push_back(std::move(*mount));
             return mounts.back().point() / "sortie";
         }},
    };

    for (const Writer& writer : writers) {
        for (const Target& target : targets) {
            // Making a link takes a right there that tests do not have.
            if (on_windows && target.name.find("through") == 0) continue;
            for (const bool over_input : {false, true}) {
                if (over_input && (!writer.over_input || &target != &targets.front())) continue;
                const std::string label = format("{} {}", writer.name, over_input ? "over its input" : target.name);
                const TempFolder folder;
                const standin::InstalledGame game =
                    must(standin::write_game(standin::describe_game(), folder / "game"));
                std::filesystem::create_directories(folder / "plan");
                must(write_file(folder / "plan/plan.json", must(read_file(source_file("examples/plan-2km.json")))));
                must(standin::write_route(standin::straight_route(720), folder / "route"));
                // Copies of the game's executable and of a container outside it, which put no game around the inputs.
                std::filesystem::create_directories(folder / "copy");
                std::filesystem::copy_file(game.executable, folder / "copy/marl.exe");
                std::filesystem::create_directories(folder / "mod");
                for (const std::string_view extension : {".utoc", ".ucas", ".pak"}) {
                    const std::string name = format("pakchunk1-Windows{}", extension);
                    std::filesystem::copy_file(game.paks / name, folder / "mod" / name);
                }
                Path output = over_input ? writer.over_input(game, folder) : target.place(game, folder);
                if (output.empty()) continue;
                // A folder writer is pointed at the folder of a file target.
                if (writer.name != "mappings" && is_file(output)) output = output.parent_path();
                if (!writer.makes_its_folder) std::filesystem::create_directories(output);
                const auto before = tree_of(folder.path());

                const Finished brix =
                    run("brix", writer.arguments(game, folder, output), {{"BRIX_USMAP", path_text(game.usmap)}});
                EXPECT_EQ(brix.code, 1) << label << "\n" << brix.errors;
                if (!over_input) {
                    const std::string refusal = fmt::format(fmt::runtime(writer.refusal), path_text(game_folder(game)));
                    EXPECT_EQ(brix.errors, format("erreur : sortie invalide : {} : {}\n", path_text(output), refusal))
                        << label;
                } else if (writer.name == "repack") {
                    EXPECT_EQ(brix.errors,
                              "erreur : repack invalide : le dossier de sortie doit être différent de "
                              "celui du conteneur\n");
                } else {
                    EXPECT_THAT(brix.errors, AllOf(StartsWith("erreur : sortie invalide : " + path_text(output)),
                                                   EndsWith(" est aussi une entrée de la commande\n")))
                        << label;
                }
                EXPECT_EQ(tree_of(folder.path()), before) << label;
                drives.clear();
                mounts.clear();
            }
        }
    }
}

/// What a command line of each command is given to read, outside any game, and where it writes: "{out}" stands for the
/// output folder.
struct CommandLines {
    TempFolder folder;
    standin::InstalledGame game = must(standin::write_game(standin::describe_game(), folder / "game"));
    Path plan = folder / "plan/plan.json";
    Path edits = folder / "plan/edits.json";
    Path route = folder / "route";
    Path executable = folder / "copy/marl.exe";
    Path container = folder / "mod/pakchunk1-Windows.utoc";

    CommandLines() {
        std::filesystem::create_directories(folder / "plan");
        std::filesystem::copy_file(source_file("examples/plan-2km.json"), plan);
        std::filesystem::copy_file(source_file("examples/edits.json"), edits);
        must(standin::write_route(standin::straight_route(720), route));
        std::filesystem::create_directories(executable.parent_path());
        std::filesystem::copy_file(game.executable, executable);
        std::filesystem::create_directories(container.parent_path());
        for (const std::string_view extension : {".utoc", ".ucas", ".pak"}) {
            std::filesystem::copy_file(game.paks / to_path(format("pakchunk1-Windows{}", extension)),
                                       Path(container).replace_extension(extension));
        }
    }

    /// A line of the command that succeeds, with the words after the command word; none for a command unknown here.
    [[nodiscard]] std::optional<std::vector<std::string>> of(std::string_view word) const {
        const std::string paks = path_text(game.paks);
        const std::string utoc = path_text(container);
        if (word == "toc" || word == "check" || word == "ls") return std::vector{utoc};
        if (word == "paks") return std::vector{paks};
        if (word == "cat" || word == "dump") return std::vector{utoc, first_file(word == "dump")};
        if (word == "schema") return std::vector<std::string>{"Actor"};
        if (word == "roundtrip") return std::vector{paks};
        if (word == "repack") return std::vector<std::string>{utoc, "{out}"};
        if (word == "route") return std::vector<std::string>{"--plan", path_text(plan), "--out", "{out}"};
        if (word == "stage") return std::vector<std::string>{paks, path_text(route), "{out}"};
        if (word == "clone") return std::vector<std::string>{paks, "{out}", "--cells", "none"};
        if (word == "registry") return std::vector<std::string>{paks, "{out}"};
        if (word == "mappings") return std::vector<std::string>{path_text(executable), "-o", "{out}/marl.usmap"};
        return std::nullopt;
    }

    /// The bytes of what a line reads at `read`: those of the file that the line names there, or of one that it could.
    [[nodiscard]] Bytes bytes_read(const brix::ReadPath& read, const std::vector<std::string>& values) const {
        if (!values.empty() && is_file(to_path(values[0]))) return must(read_file(to_path(values[0])));
        if (read.at.name == "--retouches") return must(read_file(edits));
        if (read.at.name == "--stages" || read.at.name == "--hors-mods") return {'[', ']'};
        return must(read_file(game.usmap));
    }

    /// The first file that `brix ls` lists in the container, or its first package.
    [[nodiscard]] std::string first_file(bool package) const {
        const Finished ls = run("brix", {"ls", path_text(container)});
        for (const std::string_view line : split(ls.output, '\n')) {
            const std::string_view path = trim(line.substr(std::min(line.size(), size_t{14})));
            if (!path.empty() && (!package || path.ends_with(".uasset") || path.ends_with(".umap"))) {
                return std::string(path);
            }
        }
        ADD_FAILURE() << "no file in " << path_text(container) << ":\n" << ls.output;
        return {};
    }
};

std::vector<std::string> with_output(std::vector<std::string> line, const Path& out) {
    for (std::string& word : line) word = replace_all(word, "{out}", path_text(out));
    return line;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

/// Gives `given` where the command of `row` reads what `at` names, `values` being what `line` gives it: as the
/// setting, as an option added to the line, or in place of the value on the line. Then puts the command's word first.
Environment give_at(const brix::CommandRow& row, std::vector<std::string>& line, const std::vector<std::string>& values,
                    const brix::PathArgument& at, const Path& given, const Path& usmap) {
    Environment environment{{"BRIX_USMAP", path_text(usmap)}};
    if (at.kind == brix::PathArgument::Kind::setting) {
        environment = {{std::string(at.name), path_text(given)}};
    } else if (values.empty()) {
        line.insert(line.end(), {std::string(at.name), path_text(given)});
    } else {
        *std::ranges::find(line, values[0]) = path_text(given);
    }
    line.insert(line.begin(), std::string(row.word));
    return environment;
}

/// A path as strace -x writes it: bytes that are not printable ASCII as "\xHH", a quote or a backslash after one.
std::string strace_text(const std::string& written) {
    std::string text;
    for (size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\\' && i + 3 < written.size() && written[i + 1] == 'x') {
            text += static_cast<char>(std::stoi(written.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (written[i] == '\\' && i + 1 < written.size()) {
            text += written[++i];
        } else {
            text += written[i];
        }
    }
    return text;
}

/// The names in `folder` that a log of `strace -f -y -x` shows made, opened for writing, moved, linked or removed,
/// whether the call succeeded or not: what a run may write or take away there.
std::set<std::string> names_changed_in(const std::string& log, const Path& folder) {
    static const std::regex call(R"(^(?:\[pid\s+\d+\]\s*|\d+\s+)?(\w+)\()");
    static const std::regex opened_to_write("O_CREAT|O_WRONLY|O_RDWR|O_TRUNC");
    static const std::regex in_folder(R"re(<([^<>]*)>, "((?:[^"\\]|\\.)*)")re");
    static const std::regex absolute(R"re((?:^|[(, ])"(/(?:[^"\\]|\\.)*)")re");
    static const std::set<std::string> changes = {"unlink",  "unlinkat", "rename",  "renameat",  "renameat2",
                                                  "link",    "linkat",   "symlink", "symlinkat", "mkdir",
                                                  "mkdirat", "rmdir",    "creat",   "truncate"};
    std::set<std::string> names;
    for (const std::string_view line : split(log, '\n')) {
        const std::string text(line);
        std::smatch match;
        if (!std::regex_search(text, match, call)) continue;
        const std::string name = match[1];
        const bool writes = (name == "open" || name == "openat") && std::regex_search(text, opened_to_write);
        if (!writes && !changes.contains(name)) continue;
        const auto add = [&](const Path& path) {
            if (path.parent_path() == folder) names.insert(path_text(path.filename()));
        };
        for (auto at = std::sregex_iterator(text.begin(), text.end(), in_folder); at != std::sregex_iterator(); ++at) {
            add(to_path(strace_text((*at)[1].str())) / to_path(strace_text((*at)[2].str())));
        }
        for (auto at = std::sregex_iterator(text.begin(), text.end(), absolute); at != std::sregex_iterator(); ++at) {
            add(to_path(strace_text((*at)[1].str())));
        }
    }
    return names;
}

/// What the command of `row` makes, moves or removes in its output folder when `line`, which names `out` there, runs
/// under strace; none where strace is missing.
std::optional<std::set<std::string>> names_made(const brix::CommandRow& row, const std::vector<std::string>& line,
                                                const Path& out, const Path& usmap) {
    const auto strace = run_process({"strace", {"-V"}});
    if (on_windows || !strace || strace->code != 0) return std::nullopt;
    const TempFolder work;
    const Path log = work / "strace.log";
    std::vector<std::string> traced{
        "-f", "-y", "-x", "-qq", "-o", path_text(log), path_text(program("brix")), std::string(row.word)};
    traced.insert(traced.end(), line.begin(), line.end());
    // The leak check of a sanitized brix cannot run under a tracer.
    const Finished brix =
        must(run_process({"strace", traced, {{"BRIX_USMAP", path_text(usmap)}, {"ASAN_OPTIONS", "detect_leaks=0"}}}));
    EXPECT_EQ(brix.code, 0) << row.word << "\n" << brix.errors;
    return names_changed_in(std::string(as_text(must(read_file(log)))), std::filesystem::canonical(out));
}

/// What the command of `row` writes or removes in its output folder, given `base` as its line: what its row declares,
/// and what it is seen to make there.
std::vector<std::string> names_written(const CommandLines& lines, const brix::CommandRow& row,
                                       const std::vector<std::string>& base) {
    const brix::WrittenPaths& writes = row.writes.front();
    std::vector<std::string> names = writes.names(with_output(base, "out"), writes.is_file ? "marl.usmap" : "");
    const TempFolder work;
    std::filesystem::create_directories(work / "out");
    for (const std::string& name : names_made(row, with_output(base, work / "out"), work / "out", lines.game.usmap)
                                       .value_or(std::set<std::string>())) {
        if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
    return names;
}

/// How a command's input names a file that the command writes or removes.
enum class Naming {
    SamePath,
    ThroughDotDot,
    SymbolicLink,
    HardLink,
    ThroughMissingFolder,
    ThroughLinkToAMissingFolder,
    InputThroughMissingFolder,
    AtOtherSetsTemporary
};
constexpr std::pair<Naming, std::string_view> namings[] = {
    {Naming::SamePath, "the same path"},
    {Naming::ThroughDotDot, "a path through '..'"},
    {Naming::SymbolicLink, "a link to it"},
    {Naming::HardLink, "a second name of it"},
    {Naming::ThroughMissingFolder, "an output through a folder still to be made, then '..', a link and '..'"},
    {Naming::ThroughLinkToAMissingFolder, "an output through a link to a folder that the writer makes, then '..'"},
    {Naming::InputThroughMissingFolder, "an input and an output through a folder still to be made, then '..'"},
    {Naming::AtOtherSetsTemporary, "the temporary file of another stage's set in the output folder"}};

/// A name in the output folder that a build of another stage leaves when it is killed, and that a writer which settles
/// the folder first takes away.
constexpr std::string_view other_sets_temporary = ".brix_s_zz_P.utoc.tmp";

/// For every path that a command reads, as its row declares it, named in each way as one of the files that the row
/// says the command writes or removes, or that it is seen to, temporary files, journal and lock included: the run is
/// refused before it touches anything.
TEST(Outputs, NoCommandWritesOverAFileThatItReads) {
    if (on_windows) GTEST_SKIP() << "making a link takes a right there that tests do not have";
    const CommandLines lines;
    size_t cases = 0;
    for (const brix::CommandRow& row : brix::command_table()) {
        if (row.writes.empty()) continue;
        const auto base = lines.of(row.word);
        if (!base) {
            ADD_FAILURE() << "no line for brix " << row.word;
            continue;
        }
        // What the row declares, and what the command is seen to make, which the row must declare too.
        const std::vector<std::string> names = names_written(lines, row, *base);
        for (const brix::ReadPath& read : row.reads) {
            const bool in_folder = read.kind == brix::ReadPath::Kind::folder;
            // The files of the game and of other mods that are read are guarded by the rule that keeps writes out of
            // the game (above), and the registry reads none of its own.
            if ((in_folder && !read.members) || read.kind == brix::ReadPath::Kind::containers) continue;
            // Every name written, each named in the next way, and every way at least once. No member of a folder read
            // is written, so that none is at the same path.
            const size_t first_way = in_folder ? 1 : 0;
            const size_t ways = std::size(namings) - first_way;
            for (size_t i = 0; i < std::max(names.size(), ways); ++i, ++cases) {
                const auto& [naming, naming_name] = namings[first_way + i % ways];
                const std::string& name = names[i % names.size()];
                const TempFolder work;
                const Path out = work / "out";
                std::filesystem::create_directories(out);
                // A folder that the writer makes before it writes, then "..", and a link whose ".." is not where its
                // name lies: the way leads back to the output folder only once that folder is made.
                Path output = out;
                if (naming == Naming::ThroughMissingFolder) {
                    output = work / "via/nosuch/../lien/..";
                    std::filesystem::create_directories(work / "via");
                    std::filesystem::create_directories(out / "sous");
                    std::filesystem::create_directory_symlink(out / "sous", work / "via/lien");
                }
                // The link leads nowhere until the writer makes the folders of the output's way, its target among them.
                if (naming == Naming::ThroughLinkToAMissingFolder) {
                    output = work / "m/x/../../lien/../../out";
                    std::filesystem::create_directory_symlink(work / "m/x", work / "lien");
                }
                // The input's way stands only once the writer has made the folder.
                if (naming == Naming::InputThroughMissingFolder) output = work / "nosuch/../out";
                std::vector<std::string> line = with_output(*base, output);
                const bool at_other_set = naming == Naming::AtOtherSetsTemporary;
                const Path written = out / to_path(at_other_set ? std::string(other_sets_temporary) : name);
                const Path named = output != out ? output / to_path(name) : written;
                // What the input holds, so that a run that is not refused goes on as far as it would.
                const std::vector<std::string> values = brix::argument_values(row, line, read.at);
                must(write_file(written, lines.bytes_read(read, values)));

                // The path given: for a container, under its own name, which names the copy.
                Path given;
                const std::string own_name = values.empty() ? "input" : path_text(to_path(values[0]).filename());
                if (in_folder) {
                    const Path folder = work / "read";
                    std::filesystem::copy(lines.route, folder, std::filesystem::copy_options::recursive);
                    const std::vector<std::string> members = read.members();
                    const Path member = folder / to_path(members[i % members.size()]);
                    if (std::filesystem::exists(member)) std::filesystem::rename(member, written);
                    if (naming == Naming::SymbolicLink) {
                        std::filesystem::create_symlink(written, member);
                    } else {
                        std::filesystem::create_hard_link(written, member);
                    }
                    given = naming == Naming::ThroughDotDot ? work / "read/../read" : folder;
                } else if (naming != Naming::SymbolicLink && naming != Naming::HardLink) {
                    const Path at = read.kind == brix::ReadPath::Kind::container && !at_other_set
                                        ? out / to_path(own_name)
                                        : written;
                    if (at != written) std::filesystem::create_hard_link(written, at);
                    given = naming == Naming::ThroughDotDot               ? work / "out/../out" / at.filename()
                            : naming == Naming::InputThroughMissingFolder ? output / at.filename()
                                                                          : at;
                } else {
                    given = work / "in" / to_path(own_name);
                    std::filesystem::create_directories(given.parent_path());
                    if (naming == Naming::SymbolicLink) {
                        std::filesystem::create_symlink(written, given);
                    } else {
                        std::filesystem::create_hard_link(written, given);
                    }
                }

                const brix::PathArgument& at = read.at;
                const Environment environment = give_at(row, line, values, at, given, lines.game.usmap);
                const std::string label =
                    format("brix {}, {} given as {} of {}", join(line, " "),
                           at.kind == brix::PathArgument::Kind::positional ? format("positional {}", at.index)
                                                                           : std::string(at.name),
                           naming_name, name);
                const auto before = tree_of(work.path());

                const Bytes input = must(read_file(written));
                const Finished brix = run("brix", line, environment);
                const std::string refusal =
                    row.word == "repack"
                        ? "erreur : repack invalide : le dossier de sortie doit être différent de celui du conteneur\n"
                        : format("erreur : sortie invalide : {} est aussi une entrée de la commande\n",
                                 path_text(at_other_set ? written : named));
                // A writer that never touches the other set's names may run; the input stays as it was.
                if (at_other_set && brix.errors != refusal) {
                    EXPECT_TRUE(is_file(written) && must(read_file(written)) == input)
                        << label << ": the input is gone or changed\n"
                        << brix.errors;
                    continue;
                }
                EXPECT_EQ(brix.code, 1) << label << "\n" << brix.output;
                EXPECT_EQ(brix.errors, refusal) << label;
                EXPECT_EQ(tree_of(work.path()), before) << label;
            }
        }
    }
    // mappings, route, stage, registry and repack each read at least one such file.
    EXPECT_GE(cases, 100U);
}

/// What each writer makes or removes in its output folder, as the system sees it, is among what its row declares:
/// the rule that keeps it off its inputs knows nothing else.
TEST(Outputs, EachWriterDeclaresEveryFileThatItMakesOrRemoves) {
    const CommandLines lines;
    for (const brix::CommandRow& row : brix::command_table()) {
        if (row.writes.empty()) continue;
        const auto base = lines.of(row.word);
        if (!base) {
            ADD_FAILURE() << "no line for brix " << row.word;
            continue;
        }
        const TempFolder work;
        std::filesystem::create_directories(work / "out");
        const std::vector<std::string> line = with_output(*base, work / "out");
        const brix::WrittenPaths& writes = row.writes.front();
        const std::vector<std::string> declared = writes.names(line, writes.is_file ? "marl.usmap" : "");
        const auto made = names_made(row, line, work / "out", lines.game.usmap);
        if (!made) GTEST_SKIP() << "strace is missing";
        EXPECT_FALSE(made->empty()) << row.word;
        for (const std::string& name : *made) {
            EXPECT_THAT(declared, Contains(name)) << "brix " << row.word << " makes or removes " << name;
        }
    }
}

/// Every command that reads a container, or a folder of them, as its row declares it, meets a switch of one that a
/// killed writer cut short there: it finishes it, as the next writer would, or refuses to read, saying what finishes
/// it. None reads the earlier set, or half of each, as if nothing were under way.
TEST(Inputs, EveryReaderOfAContainerMeetsASwitchCutShort) {
    const CommandLines lines;
    size_t cases = 0;
    for (const brix::CommandRow& row : brix::command_table()) {
        const auto base = lines.of(row.word);
        if (!base) {
            ADD_FAILURE() << "no line for brix " << row.word;
            continue;
        }
        for (const brix::ReadPath& read : row.reads) {
            using Kind = brix::ReadPath::Kind;
            if (read.kind != Kind::container && read.kind != Kind::containers) continue;
            const TempFolder work;
            std::filesystem::create_directories(work / "out");
            std::vector<std::string> line = with_output(*base, work / "out");
            const std::vector<std::string> values = brix::argument_values(row, line, read.at);
            // The container read, or one more in the folder read: the game's own, or a copy outside any game.
            Path folder = work / "in";
            std::string name = "demo";
            if (read.kind == Kind::container) {
                name = path_text(to_path(values.at(0)).stem());
            } else if (!values.empty()) {
                folder = to_path(values[0]);
            }
            must(create_folders(folder));
            cut_container_switch(folder, name, true);
            const Path journal = folder / to_path(format(".{}.bascule", name));
            ASSERT_TRUE(is_file(journal)) << row.word;
            const Path given = read.kind == Kind::container ? folder / to_path(name + ".utoc") : folder;
            const Environment environment = give_at(row, line, values, read.at, given, lines.game.usmap);
            const std::string label = format("brix {}", join(line, " "));
            ++cases;

            const Finished brix = run("brix", line, environment);
            if (is_file(journal)) {
                EXPECT_EQ(brix.code, 1) << label << "\n" << brix.output;
                EXPECT_THAT(brix.errors, HasSubstr("écriture interrompue")) << label;
                // The game's folder stays as a reader found it.
                must(recover_file_set(folder, iostore::container_file_set(name)));
            }
            if (name == "demo") {
                for (const std::string_view extension : {"utoc", "ucas", "pak"})
                    must(remove_file_if_present(folder / to_path(format("demo.{}", extension))));
            }
        }
    }
    // toc, ls, cat, check, dump and repack read a container; paks, dump, roundtrip, stage, clone and registry folders.
    EXPECT_GE(cases, 13U);
}

/// The parser's own words, none of which the user reads.
constexpr std::string_view parser_words[] = {"syntax error",   "parse error", "unexpected",      "expected",
                                             "at line",        "column",      "recursion limit", "trailing characters",
                                             "invalid literal"};

/// For every file that a command reads, as its row declares it, and every JSON file among the members of a folder read,
/// a file whose JSON is cut in the middle: the run is refused in our words, which name that file and where it breaks.
TEST(Inputs, EveryDamagedJsonInputIsRefusedInOurWordsNamingItsFile) {
    const CommandLines lines;
    const std::string damaged = "{\n  \"format\": ,\n}\n";
    size_t cases = 0;
    for (const brix::CommandRow& row : brix::command_table()) {
        const auto base = lines.of(row.word);
        if (!base) {
            ADD_FAILURE() << "no line for brix " << row.word;
            continue;
        }
        for (const brix::ReadPath& read : row.reads) {
            const brix::PathArgument& at = read.at;
            if (read.kind == brix::ReadPath::Kind::container || read.kind == brix::ReadPath::Kind::containers) continue;
            std::vector<std::string> members = {""};
            if (read.kind == brix::ReadPath::Kind::folder) {
                members.clear();
                for (const std::string& member : read.members ? read.members() : std::vector<std::string>()) {
                    if (member.ends_with(".json")) members.push_back(member);
                }
            }
            for (const std::string& member : members) {
                const TempFolder work;
                std::filesystem::create_directories(work / "out");
                std::vector<std::string> line = with_output(*base, work / "out");
                const std::vector<std::string> values = brix::argument_values(row, line, at);
                // The path given, and the file in it that is damaged.
                Path given = work / "in" / to_path(at.name.empty() ? "input.json" : at.name.substr(2));
                Path file = given;
                std::filesystem::create_directories(given.parent_path());
                if (!member.empty()) {
                    std::filesystem::copy(to_path(values.at(0)), given.parent_path() / "folder",
                                          std::filesystem::copy_options::recursive);
                    given = given.parent_path() / "folder";
                    file = given / to_path(member);
                }
                std::filesystem::create_directories(file.parent_path());
                must(write_file(file, as_bytes(damaged)));
                const Environment environment = give_at(row, line, values, at, given, lines.game.usmap);
                const std::string label = format("brix {}, {} damaged", join(line, " "), path_text(file));
                ++cases;

                const Finished brix = run("brix", line, environment);
                EXPECT_EQ(brix.code, 1) << label << "\n" << brix.output;
                // The route folder's own messages begin with the name of its file.
                EXPECT_THAT(brix.errors, HasSubstr(member.empty() ? path_text(file) : member + " : ")) << label;
                for (const std::string_view words : parser_words)
                    EXPECT_THAT(brix.errors, Not(HasSubstr(words))) << label;
            }
        }
    }
    EXPECT_GE(cases, 10U);
}

/// A report lost on the way is no success: each command, with its standard output on a full disk, fails and says so.
TEST(Outputs, AFullStandardOutputFailsEveryCommand) {
    if (on_windows || !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const CommandLines lines;
    for (const brix::CommandRow& row : brix::command_table()) {
        const auto words = lines.of(row.word);
        if (!words) {
            ADD_FAILURE() << "no line for brix " << row.word;
            continue;
        }
        const TempFolder work;
        std::vector<std::string> line = with_output(*words, work / "out");
        if (!row.writes.empty()) std::filesystem::create_directories(work / "out");
        line.insert(line.begin(), std::string(row.word));
        const std::vector<std::pair<std::string, std::string>> environment{{"BRIX_USMAP", path_text(lines.game.usmap)}};
        const Finished sound = run("brix", line, environment);
        ASSERT_EQ(sound.code, 0) << join(line, " ") << "\n" << sound.errors;
        ASSERT_NE(sound.output, "") << join(line, " ");

        std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" > /dev/full", path_text(program("brix"))};
        shell.insert(shell.end(), line.begin(), line.end());
        const Finished full = must(run_process({"sh", shell, environment}));
        EXPECT_EQ(full.code, 1) << join(line, " ");
        // The route's notices come first.
        EXPECT_THAT(full.errors, EndsWith("erreur : écriture impossible : sortie standard : No space left on device\n"))
            << join(line, " ");
    }
}

/// A reader of the dump may stop early and close the pipe; a copy of a file's bytes is lost then.
TEST(Outputs, AClosedPipeFailsOnlyTheCommandsThatDoNotAllowIt) {
    const auto python = run_process({"python3", {"--version"}});
    if (on_windows || !python || python->code != 0) GTEST_SKIP() << "python3 is missing";
    const CommandLines lines;
    // Standard output is a pipe whose reading end is closed before the command starts.
    const std::string closed_pipe =
        "import os, sys\nr, w = os.pipe()\nos.close(r)\nos.dup2(w, 1)\nos.execv(sys.argv[1], sys.argv[1:])";
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"dump", ""},
        {"cat", "erreur : écriture impossible : sortie standard : Broken pipe\n"},
    };
    for (const auto& [word, errors] : cases) {
        std::vector<std::string> arguments{"-c", closed_pipe, path_text(program("brix")), std::string(word)};
        const auto words = *lines.of(word);
        arguments.insert(arguments.end(), words.begin(), words.end());
        const Finished brix = must(run_process({"python3", arguments, {{"BRIX_USMAP", path_text(lines.game.usmap)}}}));
        EXPECT_EQ(brix.errors, errors) << word;
        EXPECT_EQ(brix.code, errors.empty() ? 0 : 1) << word;
    }
}

}  // namespace
}  // namespace marl::test
