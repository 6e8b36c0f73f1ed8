#include <gmock/gmock.h>

#include "marl-iostore/container_set.hpp"
#include "marl-registry/container.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// Whatever stands under the folder that is not a plain file of one name nor a folder.
std::vector<std::string> strange_entries(const Path& folder) {
    std::vector<std::string> strange;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const FileInfo info = must(link_info(entry.path()));
        if (info.kind == FileKind::Folder || (info.kind == FileKind::File && info.names == 1)) continue;
        strange.push_back(path_text(entry.path().lexically_relative(folder)));
    }
    return strange;
}

TEST(Links, AtATemporaryNameTakeNothingOfWhatStagewrightWrites) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path mods = game.paks / "~mods";
    const Path library = home / "Stagewright/speciales";
    const Path stage = library / "col-d-ete";
    // The file that the game can least do without.
    const Path victim = game.paks / "pakchunk0-Windows.pak";
    const Bytes victim_bytes = must(read_file(victim));

    RunningApp app(
        stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}}));
    build_example_stage(app);

    const Path temporaries[] = {
        mods / ".brix-installe.json.tmp",
        mods / "brix_s_brixcoldete_P.ucas.brix-tmp",
        mods / "brix_s_brixcoldete_P.pak.brix-tmp",
        mods / "brix_s_brixcoldete_P.utoc.brix-tmp",
        mods / "zz_brix_registry_9999_P.ucas.brix-tmp",
        mods / "zz_brix_registry_9999_P.pak.brix-tmp",
        mods / "zz_brix_registry_9999_P.utoc.brix-tmp",
        library / ".jeu/speciales.json.tmp",
        library / ".jeu/registre" / iostore::container_temporary_name(registry::registry_container_name, "ucas"),
        library / ".jeu/registre" / iostore::container_temporary_name(registry::registry_container_name, "pak"),
        library / ".jeu/registre" / iostore::container_temporary_name(registry::registry_container_name, "utoc"),
        stage / "speciale.json.tmp",
        stage / "retouches.json.tmp",
        stage / "apercu.json.tmp",
        stage / "route/arbres.json.tmp",
    };
    for (const Trap trap : traps) {
        const std::string label(trap_name(trap));
        for (const Path& temporary : temporaries) set_trap(trap, temporary, victim);

        EXPECT_EQ(app.post("speciales/col-d-ete/renommer", Json::object({{"nom", "Col d'hiver"}}))["nom"],
                  "Col d'hiver")
            << label;
        app.post("speciales/col-d-ete/retouches", app.get("speciales/col-d-ete/retouches"));
        // Answers kept from the round before would not be written again.
        for (const char* kept : {"apercu.json", "route/arbres.json"}) must(remove_file_if_present(stage / kept));
        app.get("speciales/col-d-ete/apercu");
        app.get("speciales/col-d-ete/arbres");
        EXPECT_EQ(app.post("jeu/installer")["speciales"], 1) << label;
        EXPECT_TRUE(must(read_file(victim)) == victim_bytes) << label;
        must(write_file(victim, victim_bytes));  // so that each case is judged alone
        for (const Path& temporary : temporaries) EXPECT_FALSE(link_info(temporary)) << label << ": " << temporary;
        EXPECT_THAT(strange_entries(mods), IsEmpty()) << label;
        EXPECT_THAT(strange_entries(library), IsEmpty()) << label;
        EXPECT_EQ(run("brix", {"check", path_text(mods / "zz_brix_registry_9999_P.utoc")}).code, 0) << label;

        // So that the next install copies every file again.
        EXPECT_EQ(app.post("jeu/desinstaller")["retires"], 6) << label;
    }
}

}  // namespace
}  // namespace marl::test
