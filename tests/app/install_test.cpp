#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <tuple>

#include "marl-base/platform/system.hpp"
#include "standin/game/game.hpp"
#include "standin/game/mods.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

/// A game in Steam, and a library whose one stage each test builds.
struct Installs : Test {
    Command start() const {
        return stagewright_command(home.path(), {"--sans-fenetre"}, {{"ProgramFiles", path_text(game.program_files)}});
    }

    Bytes built(std::string_view extension) const {
        return must(read_file(build / to_path(container + std::string(extension))));
    }
    Path in_mods(std::string_view extension) const { return mods / to_path(container + std::string(extension)); }

    TempFolder home;
    standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    Path mods = game.paks / "~mods";
    Path build = home / "Stagewright/speciales/col-d-ete/construit";
    std::string container = "brix_s_brixcoldete_P";
};

/// What may be done to our container's .utoc in ~mods, from nothing to a file that no table of contents can be.
const std::pair<std::string_view, std::function<void(const Path&)>> utoc_damages[] = {
    {"whole", [](const Path&) {}},
    {"cut", [](const Path& utoc) { std::filesystem::resize_file(utoc, must(file_info(utoc)).size / 2); }},
    {"16 bytes", [](const Path& utoc) { std::filesystem::resize_file(utoc, 16); }},
    {"emptied", [](const Path& utoc) { must(write_file(utoc, "")); }},
    {"zeroed", [](const Path& utoc) { must(write_file(utoc, Bytes(must(file_info(utoc)).size, 0))); }},
    {"sparse", [](const Path& utoc) { std::filesystem::resize_file(utoc, uint64_t{2} << 30); }},
};

/// Our container in ~mods is the one that the install replaces: whatever was done to it, the install puts it back, and
/// until then the game screen does not call it installed.
TEST_F(Installs, PutBackOurOwnContainerWhateverWasDoneToIt) {
    RunningApp app(start());
    build_example_stage(app);
    ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);

    for (const auto& [how, damage] : utoc_damages) {
        if (how == "whole") continue;                 // nothing to put back
        if (on_windows && how == "sparse") continue;  // the Windows runtime makes no sparse file of this size
        damage(in_mods(".utoc"));
        EXPECT_THAT(app.get("jeu")["installe"]["speciales"].items(), IsEmpty()) << how;

        const HttpReply installed = must(app.request("jeu/installer", Json::object()));
        EXPECT_EQ(installed.status, 200) << how << ": " << as_text(installed.body);
        for (const std::string_view extension : {".ucas", ".pak", ".utoc"}) {
            EXPECT_TRUE(must(read_file(in_mods(extension))) == built(extension)) << how << " " << extension;
        }
        EXPECT_EQ(app.get("jeu")["installe"]["speciales"][0]["speciale"], "col-d-ete") << how;
    }
}

/// A stage that was installed and then left the library keeps its container in ~mods until the next install, which
/// takes it away: whatever was done to it meanwhile, it is ours, not another's mod, and stops no install.
TEST_F(Installs, TakeAwayOurContainerOfAStageThatLeftTheLibraryWhateverWasDoneToIt) {
    RunningApp app(start());
    build_example_stage(app);
    ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);
    const std::map<std::string, Bytes> installed = folder_contents(mods);
    // The user renames the stage's folder: the library no longer holds col-d-ete, and the stage is built anew.
    const Path library = home / "Stagewright/speciales";
    std::filesystem::rename(library / "col-d-ete", library / "col-d-hiver");
    std::filesystem::remove_all(library / "col-d-hiver/construit");
    const Json rebuilt = app.finished_job(app.post("speciales/col-d-hiver/construire")["travail"]);
    ASSERT_EQ(rebuilt["etat"], "fini") << rebuilt.pretty_text();

    for (const auto& [how, damage] : utoc_damages) {
        if (on_windows && how == "sparse") continue;  // the Windows runtime makes no sparse file of this size
        // ~mods as the first install left it.
        for (const Path& file : must(list_folder(mods))) must(remove_file_if_present(file));
        for (const auto& [name, bytes] : installed) must(write_file(mods / to_path(name), bytes));
        damage(in_mods(".utoc"));

        const HttpReply reinstalled = must(app.request("jeu/installer", Json::object()));
        EXPECT_EQ(reinstalled.status, 200) << how << ": " << as_text(reinstalled.body);
        for (const std::string_view extension : {".ucas", ".pak", ".utoc"}) {
            EXPECT_FALSE(link_info(in_mods(extension))) << how << " " << extension;
            EXPECT_TRUE(is_file(mods / to_path("brix_s_brixcoldhiver_P" + std::string(extension)))) << how;
        }
        const Json game = app.get("jeu");
        EXPECT_EQ(game["installe"]["speciales"].size(), 1) << how;
        EXPECT_EQ(game["installe"]["speciales"][0]["speciale"], "col-d-hiver") << how;
        EXPECT_EQ(game["installe"]["registre"], true) << how;
    }
}

/// A damaged marker is told with its reason, as the marker's reader words it; the reasons that are the reader's own
/// come with a code beside them, which the page puts in its language, a marker that does not parse among them.
TEST_F(Installs, TellWhyTheMarkerIsDamagedWithACodeForTheReadersOwnReasons) {
    RunningApp app(start());
    must(create_folders(mods));
    const Path marker = mods / ".brix-installe.json";
    const std::tuple<std::string_view, std::string_view, Json> kinds[] = {
        {"[1,2]", "pas un objet JSON", json(R"({"code": "pas-un-objet", "args": []})")},
        {R"({"cree": true})", "pas de liste « fichiers »", json(R"({"code": "sans-fichiers", "args": []})")},
        {R"({"fichiers": ["brix_s_brixa_P.pak", 7]})", "l'entrée 2 de « fichiers » n'est pas un conteneur de ~mods",
         json(R"({"code": "entree-pas-conteneur", "args": ["2"]})")},
        {R"({"fichiers": ["../x.pak"]})",
         "l'entrée 1 de « fichiers », ../x.pak, n'est pas un conteneur que l'app pose dans ~mods",
         json(R"({"code": "entree-pas-a-nous", "args": ["1", "../x.pak"]})")},
        {"link", "un lien, pas un fichier ordinaire", json(R"({"code": "lien", "args": []})")},
        {"{{{", "JSON invalide ligne 1, colonne 2", json(R"({"code": "json-invalide", "args": ["1", "2"]})")},
    };
    for (const auto& [text, reason, code] : kinds) {
        if (on_windows && text == "link") continue;  // making a link there takes a right that tests do not have
        must(remove_file_if_present(marker));
        if (text == "link") {
            std::filesystem::create_symlink(mods / "elsewhere.json", marker);
        } else {
            must(write_file(marker, text));
        }
        const Json alert = app.get("jeu")["alerte"];
        EXPECT_EQ(alert["code"], "liste-abimee") << text;
        EXPECT_EQ(alert["args"][0], path_text(marker)) << text;
        if (!reason.empty()) {
            EXPECT_EQ(alert["args"][1], reason) << text;
        }
        EXPECT_EQ(alert["raison"], code) << text;
    }
}

/// The removal mode without the library that built our files, over a damaged marker, leaves them, recorded as maybe
/// ours. Once another mod came, the registry of the next install merges it and no longer is the copy that stands:
/// the install still knows that copy for the registry its library held, takes both back, and merges the other mod.
TEST_F(Installs, TakeBackWhatARemovalWithoutTheLibraryLeftAfterAnotherModCame) {
    RunningApp app(start());
    build_example_stage(app);
    ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);
    must(write_file(mods / ".brix-installe.json", "[1,2]"));
    const TempFolder elsewhere;
    const Finished removed = run("stagewright", {"--retirer-du-jeu", "--mods", path_text(mods)},
                                 stagewright_command(elsewhere.path(), {}).environment);
    ASSERT_EQ(removed.code, 1) << removed.errors;
    EXPECT_EQ(app.get("jeu")["alerte"]["code"], "inconnus");
    must(standin::write_sample_mod(mods, standin::SampleMod::MoreStages));

    const HttpReply installed = must(app.request("jeu/installer", Json::object()));
    ASSERT_EQ(installed.status, 200) << as_text(installed.body);
    EXPECT_THAT(json(as_text(installed.body))["journal"].as_string().value_or(""), HasSubstr("MoreStages_P"));
    for (const std::string_view extension : {".ucas", ".pak", ".utoc"}) {
        EXPECT_TRUE(must(read_file(in_mods(extension))) == built(extension)) << extension;
    }
    const Json game = app.get("jeu");
    EXPECT_EQ(game["installe"]["speciales"][0]["speciale"], "col-d-ete");
    EXPECT_EQ(game["installe"]["registre"], true);
    EXPECT_TRUE(game["alerte"].is_null());
    EXPECT_EQ(app.post("jeu/desinstaller")["retires"], 6);
    EXPECT_TRUE(is_file(mods / "MoreStages_P.utoc"));
}

/// Every entry below `root` by what stands there: a file by its bytes, anything else by its kind.
std::map<std::string, std::string> entries_below(const Path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto status = entry.symlink_status();
        entries[path_text(entry.path())] = std::filesystem::is_regular_file(status) ? must(read_text_file(entry.path()))
                                           : std::filesystem::is_directory(status)  ? "folder"
                                                                                    : "other";
    }
    return entries;
}

/// The stage renamed and placed, built and installed, then one of its documents cut short: the install refuses, naming
/// the file, rather than put the route's name and no place in the game's menus, and the game and the library stay as
/// they stand. Mended, the stage installs again.
TEST_F(Installs, RefuseADamagedStageDocumentNamingItAndChangeNothing) {
    RunningApp app(start());
    build_example_stage(app);
    std::ignore = app.post("speciales/col-d-ete/renommer", Json::object({{"nom", "Mon Nom"}}));
    std::ignore = app.post("speciales/col-d-ete/lieu", Json::object({{"lieu", "Vosges"}}));
    ASSERT_EQ(app.post("jeu/installer")["speciales"], 1);
    const Path library = home / "Stagewright/speciales";
    const Json listed = json(must(read_text_file(library / ".jeu/speciales.json")))[0];
    EXPECT_EQ(listed["nom"], "Mon Nom");
    EXPECT_EQ(listed["lieu"]["nom"], "Vosges");

    for (const std::string_view name : {"speciale.json", "route/route.json"}) {
        const Path file = (library / "col-d-ete" / to_path(name)).lexically_normal();
        const std::string good = must(read_text_file(file));
        must(write_file(file, good.substr(0, good.size() / 2)));
        const auto mods_before = entries_below(mods);
        const auto library_before = entries_below(library);
        const size_t jobs = app.get("travaux").size();

        const HttpReply refused = must(app.request("jeu/installer", Json::object()));
        const Json answer = json(as_text(refused.body));
        EXPECT_EQ(refused.status, 409) << name << ": " << answer.text();
        EXPECT_EQ(answer["code"], "document-illisible") << name << ": " << answer.text();
        EXPECT_EQ(answer["args"][0], path_text(file)) << name;
        EXPECT_EQ(answer["raison"]["code"], "json-invalide") << name;
        EXPECT_TRUE(entries_below(mods) == mods_before) << name;
        EXPECT_TRUE(entries_below(library) == library_before) << name;
        EXPECT_EQ(app.get("travaux").size(), jobs) << name;
        must(write_file(file, good));
    }
    EXPECT_EQ(app.post("jeu/installer")["speciales"], 1);
    EXPECT_EQ(json(must(read_text_file(library / ".jeu/speciales.json")))[0]["nom"], "Mon Nom");
}

}  // namespace
}  // namespace marl::test
