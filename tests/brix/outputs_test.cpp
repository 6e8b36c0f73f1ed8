#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <map>

#include "marl-base/fnv.hpp"
#include "marl-base/platform/system.hpp"
#include "standin/game/game.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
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
    std::string_view refusal;
    bool makes_its_folder;  ///< else the folder must stand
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

TEST(Outputs, NoWriterWritesIntoTheGameOrOverItsOwnInput) {
    const std::vector<Writer> writers = {
        {"mappings", "les correspondances s'écrivent hors du dossier du jeu", true,
         [](const auto&, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"mappings", path_text(folder / "copy/marl.exe"), "-o", path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "marl.usmap", folder / "copy/marl.exe") / "marl.usmap";
         }},
        {"route", "la route s'écrit hors du dossier du jeu", true,
         [](const auto&, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"route", "--plan", path_text(folder / "plan/plan.json"), "--out",
                                             path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "route.json", folder / "plan/plan.json");
         }},
        {"stage", "la spéciale s'écrit hors du dossier du jeu", true,
         [](const auto& game, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"stage", path_text(game.paks), path_text(folder / "route"),
                                             path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "objets.json", folder / "route/route.json");
         }},
        {"registry", "le registre s'écrit hors du dossier du jeu, puis s'installe dans ~mods", false,
         [](const auto& game, const TempFolder&, const Path& output) {
             return std::vector<std::string>{"registry", path_text(game.paks), path_text(output)};
         },
         [](const auto& game, const TempFolder& folder) {
             return folder_with_link(folder, "zz_brix_registry_9999_P.pak", game.usmap);
         }},
        {"clone", "le clone s'écrit hors du dossier du jeu", false,
         [](const auto& game, const TempFolder&, const Path& output) {
             return std::vector<std::string>{"clone", path_text(game.paks), path_text(output), "--cells", "none"};
         },
         nullptr},
        {"repack", "la copie s'écrit hors du dossier du jeu", false,
         [](const auto&, const TempFolder& folder, const Path& output) {
             return std::vector<std::string>{"repack", path_text(folder / "mod/pakchunk1-Windows.utoc"),
                                             path_text(output)};
         },
         [](const auto&, const TempFolder& folder) {
             return folder_with_link(folder, "pakchunk1-Windows.utoc", folder / "mod/pakchunk1-Windows.utoc");
         }},
    };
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
                // A folder writer is pointed at the folder of a file target.
                if (writer.name != "mappings" && is_file(output)) output = output.parent_path();
                if (!writer.makes_its_folder) std::filesystem::create_directories(output);
                const auto before = tree_of(folder.path());

                const Finished brix =
                    run("brix", writer.arguments(game, folder, output), {{"BRIX_USMAP", path_text(game.usmap)}});
                EXPECT_EQ(brix.code, 1) << label << "\n" << brix.errors;
                if (!over_input) {
                    EXPECT_EQ(brix.errors, format("erreur : sortie invalide : {}\n", writer.refusal)) << label;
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
            }
        }
    }
}

}  // namespace
}  // namespace marl::test
