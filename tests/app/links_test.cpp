#include <gmock/gmock.h>

#include <filesystem>
#include <regex>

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
        mods / ".brix-installe.json.brix-tmp",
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

#ifndef _WIN32  // Wine follows its host's links as plain folders
/// A stage whose build folder was moved and linked back, the same bytes behind the link, stays in the game: the install
/// is refused and names the link, and the start after a game update keeps the stage's container in ~mods. A copy of the
/// stage by links beside it keeps nothing out.
TEST(Links, AtABuildFolderLeaveTheStageInTheGame) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path mods = game.paks / "~mods";
    const Path build = home / "Stagewright/speciales/col-d-ete/construit";
    const Command command =
        stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}});
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const Path& file : must(list_folder(mods))) names.push_back(path_text(file.filename()));
        return names;
    };
    std::vector<std::string> installed;
    {
        RunningApp app(command);
        build_example_stage(app);
        // A copy by links of the whole stage, as a backup tool makes: both build folders share one lock file.
        std::filesystem::copy(
            build.parent_path(), build.parent_path().parent_path() / "col-d-ete-copie",
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::create_hard_links);
        ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);
        installed = listing();
        must(rename_file(build, home / "elsewhere"));
        std::filesystem::create_symlink(home / "elsewhere", build);

        const HttpReply refused = must(app.request("jeu/installer", Json::object()));
        EXPECT_EQ(refused.status, 409);
        EXPECT_THAT(as_text(refused.body), HasSubstr("construit : un lien, pas un dossier"));
        EXPECT_EQ(listing(), installed);
        EXPECT_EQ(app.get("jeu")["installe"]["speciales"][0]["speciale"], "col-d-ete");
    }

    // As a game update leaves it: the marker names the build before.
    const Path marker = mods / ".brix-installe.json";
    const std::string text = must(read_text_file(marker));
    must(write_file(marker, std::regex_replace(text, std::regex(R"("build": "[^"]*")"), R"("build": "1")")));
    RunningApp app(command);
    const std::string said = read_until_line(app.process.output, "  registre");
    EXPECT_THAT(said, AllOf(HasSubstr("registre retiré"), HasSubstr("construit : un lien, pas un dossier")));
    for (const std::string_view extension : {".ucas", ".pak", ".utoc"}) {
        EXPECT_THAT(listing(), Contains(format("brix_s_brixcoldete_P{}", extension)));
    }
}

/// A stage's first build, whose `construit` folder does not stand yet: a link that another program puts at its name
/// before `brix` starts takes nothing of the build, which lands in the folder that Stagewright made for it, and the job
/// fails naming the link.
TEST(Links, AtAFirstBuildFolderTakeNothingOfTheBuild) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path build = home / "Stagewright/speciales/col-d-ete/construit";
    const Path elsewhere = home / "elsewhere";
    must(create_folders(elsewhere));
    // Run before the build's `brix`, as the words of BRIX_JOB_WRAP are: it moves away what stands at the name, the
    // folder made for the build where one was, and puts the link there. The words part at spaces, which the test's
    // folder holds: the script has a folder of its own.
    const TempFolder wrapping("brix-plant-link-");
    const Path wrapper = wrapping / "plant-link.sh";
    must(write_file(wrapper, format("[ -e '{0}' ] && mv '{0}' '{1}'\nln -s '{2}' '{0}' && exec \"$@\"\n",
                                    path_text(build), path_text(home / "moved"), path_text(elsewhere))));
    const Json job = [&] {
        RunningApp app(stagewright_command(
            home.path(), {"--sans-fenetre"},
            {{"ProgramFiles", path_text(game.program_files)}, {"BRIX_JOB_WRAP", "/bin/sh " + path_text(wrapper)}}));
        const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
        const Json route =
            app.finished_job(app.post("speciales", Json::object({{"nom", "Col d'été"}, {"plan", plan}}))["travail"]);
        EXPECT_EQ(route["etat"], "fini") << route.pretty_text();
        Json built = app.finished_job(app.post("speciales/col-d-ete/construire")["travail"]);
        EXPECT_TRUE(app.get("speciales/col-d-ete")["construite"].is_null());
        return built;
    }();
    EXPECT_EQ(job["etat"], "echec");
    EXPECT_EQ(job["journal"][job["journal"].size() - 1], path_text(build) + " : un lien, pas un dossier");
    EXPECT_THAT(must(list_folder(elsewhere)), IsEmpty());
}
#endif

}  // namespace
}  // namespace marl::test
