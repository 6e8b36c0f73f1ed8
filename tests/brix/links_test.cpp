#include <gmock/gmock.h>

#include <map>

#include "marl-iostore/container_set.hpp"
#include "standin/game/game.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// The bytes of every file under the folder, by relative path.
std::map<std::string, Bytes> contents_of(const Path& folder) {
    std::map<std::string, Bytes> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Keys are relative to the folder, so two snapshots compare equal only if the same files
        // hold the same bytes. An added or missing file shows up as well as a changed one, but an
        // empty folder does not.
        if (is_file(entry)) contents[path_text(entry.path().lexically_relative(folder))] = must(read_file(entry));
    }
    return contents;
}

/// A command that writes into `out`, and the temporary names that it writes there.
struct Writer {
    // Used only in failure messages; the subcommand itself is the first string that `arguments`
    // returns.
    std::string_view name;
    // Called afresh for each trap, with the output folder of that case.
    std::function<std::vector<std::string>(const standin::InstalledGame& game, const Path& out)> arguments;
    // Names relative to `out`. These are views, so the text must outlive the table.
    std::vector<std::string_view> temporaries;
};

std::vector<std::string_view> container_temporaries(std::string_view name) {
    static std::vector<std::string> names;
    std::vector<std::string_view> temporaries;
    for (const std::string& temporary : iostore::container_temporary_names(name)) {
        temporaries.push_back(names.emplace_back(temporary));
    }
    return temporaries;
}

template <class... Lists>
std::vector<std::string_view> joined(Lists... lists) {
    // The fold appends the lists from left to right, and an empty list adds nothing. Lists of 2
    // and 3 names give 5, the first list's names in front.
    std::vector<std::string_view> all;
    (all.insert(all.end(), lists.begin(), lists.end()), ...);
    return all;
}

TEST(Links, AtATemporaryNameTakeNothingOfWhatBrixWrites) {
    const TempFolder folder;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), folder / "game"));
    const Path route = folder / "route";
    must(standin::write_route(standin::straight_route(720), route));
    // Taken once, before any command runs, so every case is held to the same untouched state.
    const auto game_before = contents_of(game.program_files);
    // The file that the game can least do without.
    const Path victim = game.paks / "pakchunk0-Windows.pak";
    const Bytes victim_bytes = must(read_file(victim));

    const Writer writers[] = {
        {"stage",
         [&](const auto& game, const Path& out) {
             return std::vector{std::string("stage"), path_text(game.paks), path_text(route), path_text(out)};
         },
         joined(std::vector<std::string_view>{"objets.json.tmp", "menu.json.tmp"},
                container_temporaries("brix_s_brixstage_P"))},
        {"registry",
         [](const auto& game, const Path& out) {
             return std::vector{std::string("registry"), path_text(game.paks), path_text(out)};
         },
         container_temporaries("zz_brix_registry_9999_P")},
        {"clone",
         [](const auto& game, const Path& out) {
             return std::vector{std::string("clone"), path_text(game.paks), path_text(out), std::string("--cells"),
                                std::string("none")};
         },
         container_temporaries("brix_s_brixhafrenclone_P")},
        {"repack",
         [](const auto& game, const Path& out) {
             return std::vector{std::string("repack"), path_text(game.paks / "pakchunk0-Windows.utoc"), path_text(out)};
         },
         container_temporaries("pakchunk0-Windows")},
        {"mappings",
         [](const auto& game, const Path& out) {
             // This command is given a file and not a folder, so its temporary name follows from
             // the file name passed here: `jeu.usmap` gives `jeu.usmap.part`.
             return std::vector{std::string("mappings"), path_text(game.executable), std::string("-o"),
                                path_text(out / "jeu.usmap")};
         },
         {"jeu.usmap.part"}},
        {"route",
         [](const auto&, const Path& out) {
             return std::vector{std::string("route"),
                                std::string("--plan"),
                                path_text(source_file("examples/plan-2km.json")),
                                std::string("--retouches"),
                                path_text(source_file("examples/edits.json")),
                                std::string("--out"),
                                path_text(out)};
         },
         {"route.json.tmp", "relief-retouche.txt.tmp"}},
    };
    for (const Writer& writer : writers) {
        for (const Trap trap : traps) {
            const std::string label = format("brix {}, {}", writer.name, trap_name(trap));
            const Path out = folder / "out";
            // Clears the traps and results of the previous case, which would otherwise be mistaken
            // for this one's.
            must(remove_tree(out));
            // All the temporary names of a command lead to the same victim, so a write through any
            // one of them changes the bytes compared below.
            for (const std::string_view name : writer.temporaries) set_trap(trap, out / to_path(name), victim);

            const Finished brix = run("brix", writer.arguments(game, out), {{"BRIX_USMAP", path_text(game.usmap)}});
            // The command has to succeed in spite of the trap; refusing to run counts as a
            // failure. As an EXPECT, it lets the remaining checks and the restoring of the victim
            // go on.
            EXPECT_EQ(brix.code, 0) << label << ": " << brix.errors;
            // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of the whole
            // game. It has to come before the victim is rewritten, which would hide the damage.
            EXPECT_TRUE(contents_of(game.program_files) == game_before) << label;
            must(write_file(victim, victim_bytes));  // so that each case is judged alone
            for (const std::string_view name : writer.temporaries) {
                // Nothing may remain at a temporary name, neither the planted trap nor a leftover
                // of the command.
                EXPECT_FALSE(link_info(out / to_path(name))) << label << ": " << name;
            }
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
                const FileInfo info = must(link_info(entry.path()));
                EXPECT_THAT(info.kind, AnyOf(FileKind::File, FileKind::Folder)) << label << ": " << entry.path();
                if (info.kind == FileKind::File) {
                    // A second name would mean that the output still shares its bytes with another
                    // file, as a hard link to the victim does. Folders are left out because their
                    // link count is often above one on Unix.
                    EXPECT_EQ(info.names, 1U) << label << ": " << entry.path();
                }
            }
        }
    }
}

TEST(Links, AtTheOutputLockMakeNoFileInTheGame) {
    const TempFolder folder;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), folder / "game"));
    const Path out = folder / "out";
    // Never created here, so the link set below dangles. Opening the lock through it with
    // permission to create would make this file among the game's paks.
    const Path victim = game.paks / "victim.bin";
    set_trap(Trap::SymbolicLink, out / ".brix-verrou", victim);

    const Finished brix =
        run("brix", {"registry", path_text(game.paks), path_text(out)}, {{"BRIX_USMAP", path_text(game.usmap)}});
    EXPECT_EQ(brix.code, 0) << brix.errors;
    EXPECT_FALSE(link_info(victim));
    // The link must have given way to an ordinary file, which stays after the command ends.
    EXPECT_EQ(must(link_info(out / ".brix-verrou")).kind, FileKind::File);
}

}  // namespace
}  // namespace marl::test
