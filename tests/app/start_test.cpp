#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <list>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "marl-base/platform/socket.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-geo/route/folder.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"
#include "tests/support/temporaries.hpp"

namespace marl::test {
namespace {

TEST(Start, WithoutAGameServesAndSaysWhatIsMissing) {
    const TempFolder home;
    RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}));
    const std::string library = path_text(home / "Stagewright/speciales");
    EXPECT_TRUE(app.status_lines.contains(format("\n  bibliothèque {}\n  interface    embarquée (", library)));
    EXPECT_TRUE(
        app.status_lines.ends_with("  jeu          introuvable dans Steam, ni donné (--jeu) : pas de construction\n"));
    Json state = app.get("etat");
    // The page adds the weights up in this order.
    EXPECT_EQ(
        state.remove("construction").value_or(Json()).text(),
        R"({"etapes":{"sol":40,"hote":1,"arbres":17,"tuiles":1,"textures":17,"niveau":19,"vegetation":1,)"
        R"("notes":4},"zone":{"marge_m":100.0,"cotes_m":[6500.0,10200.0],"hauteur_m":1090.0},)"
        R"("asphalte":["sett","wood","paved","metal","asphalt","concrete","chipseal","cobblestone",)"
        R"("paving_stones","concrete:lanes","concrete:plates"],)"
        R"("trace":{"via_max":500,"retouches_max":200,"dz_max_m":30.0,"pente_dessin":0.15,"largeur_min_m":3.0,"largeur_max_m":12.0,)"
        R"("largeur_dessin_m":5.5,"monde":{"origine":[45.0,4.0],"demi_cote_m":12000.0,)"
        R"("metres_par_degre":[111319.49079327357,78714.7668181572]},"portee_min_m":20.0,"bosse":{"pente_unite":1.875,)"
        R"("courbure_unite":5.773502691896258,"pente_max":0.12,"courbure_max":0.01}},)"
        R"("retouches":{"prise_m":2.5,"arbre_min_m":4.0,"bornes":{"points_trait":4000,"coins_zone":256,)"
        R"("rayon_m":[0.5,150.0],"bord_m":[0.0,60.0],"densite":[10.0,800.0],"hauteur_foret_m":[4.0,40.0],)"
        R"("hauteur_arbre_m":[2.0,45.0]},"objets":["panneau-depart","chrono","fin-de-zone","pre-controle",)"
        R"("pre-arrivee","panneau-arrivee","panneau-stop","barriere","table","tente","pas-de-public","cone"],)"
        R"("reperes":{"debut_m":5.0,"ecart_m":20.0,"chronometre_m":500.0,"fin_m":15.0}},"nom_max":120})");
    EXPECT_EQ(state, Json::object({{"version", "0.1.0"},
                                   {"bibliotheque", library},
                                   {"jeu", json(R"({"paks":null,"trouve":false,"usmap":false})")},
                                   {"travaux", Json::array()}}));
    EXPECT_EQ(app.get("maj").text(), R"({"actif":false,"version":"0.1.0"})");
}

/// A stage whose route is of an earlier plan, as a plan change whose route job was killed leaves it, is named with what
/// to run again; one whose route is of its plan, or that no record tells, is not.
TEST(Start, NamesTheStagesWhoseRouteIsOfAnotherPlan) {
    const TempFolder home;
    const auto stage = [&](std::string_view id, std::string_view plan, std::string_view drawn_from) {
        home.write(format("Stagewright/speciales/{}/speciale.json", id), R"({"nom":"Col"})");
        home.write(format("Stagewright/speciales/{}/plan.json", id), plan);
        home.write(format("Stagewright/speciales/{}/route/route.json", id), "{}");
        if (!drawn_from.empty()) {
            home.write(format("Stagewright/speciales/{}/route/{}", id, geo::plan_fingerprint_file),
                       geo::plan_fingerprint(drawn_from));
        }
    };
    stage("a-jour", R"({"points":[]})", R"({"points":[]})");
    stage("ancienne", R"({"points":[]})", "");
    stage("col", R"({"points":[[45,4]]})", R"({"points":[]})");
    // One whose plan.json cannot be read, which the build refuses: its line says why, naming the file.
    stage("illisible", "", R"({"points":[]})");
    must(remove_file(home / "Stagewright/speciales/illisible/plan.json"));
    must(create_folders(home / "Stagewright/speciales/illisible/plan.json/dedans"));
    const RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}));
    EXPECT_TRUE(app.status_lines.contains(
        "\n  plan         col : la route a été tirée d'un autre plan, à tirer à nouveau\n  plan         illisible : "
        "plan.json illisible : "))
        << app.status_lines;
    EXPECT_FALSE(app.status_lines.contains("a-jour")) << app.status_lines;
    EXPECT_FALSE(app.status_lines.contains("ancienne")) << app.status_lines;
}

TEST(Start, TellsWhyItCannot) {
    const TempFolder home;
    const Listener taken = must(Listener::bind("127.0.0.1:0"));
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--jeu"}, "--jeu sans valeur\n"},
        {{"--été"}, "option inconnue « --été »\n"},
        {{"--ecoute", "localhost:80"}, "--ecoute : « localhost:80 », ip:port attendu\n"},
        {{"--sans-fenetre", "--ecoute", taken.address()}, format("écoute sur {} : ", taken.address())},
        {{"--ui", path_text(home.path())}, "interface introuvable : " + path_text(home / "index.html")},
        {{"--bibliotheque", path_text(home.write("file", "") / "under")}, "bibliothèque : "},
    };
    for (const auto& [arguments, error] : cases) {
        Process process = must(Process::start(stagewright_command(home.path(), arguments)));
        const std::string said = read_until_line(process.errors, "erreur");
        EXPECT_TRUE(said.contains("erreur : " + error)) << said;
        process.kill_tree();  // it may be showing the error in a message box
        std::ignore = process.wait();
    }
}

TEST(Start, TakesAwayTheTemporaryFilesOfTheCachesThatNoWriterHolds) {
    // Those of writers killed before their move, of either program: the name that one was writing may never be written
    // again, and a vegetation file is megabytes.
    const TempFolder home;
    const Path previews = home / "Stagewright/cache";
    const std::pair<Path, std::string> families[] = {
        {home / "brix", "osm_0123456789abcdef.json"},  // the geodata, which both programs write
        {previews / "vegetation", "col.bin"},
        {previews / "rendu-jeu/1234", "couches.json"},
        {previews / "rendu-jeu/1234/plantes", "m0.bin"},
    };
    std::list<LaidTemporaries> laid;
    for (const auto& [folder, file] : families) {
        laid.emplace_back(folder,
                          TemporaryNames{.killed = {file + ".4242-0.tmp", "t3.png.4242-1.tmp"},
                                         .live = file + ".77-3.tmp",
                                         .strangers = {file + ".tmp", file + ".4242-0.tmp.old", file + ".4242.tmp"},
                                         .link = file + ".5-5.tmp",
                                         .folder = file + ".6-6.tmp"});
    }
    // A folder that a link leads to is nobody's cache.
    const TempFolder elsewhere;
    const Path foreign = elsewhere.write("couches.json.4242-0.tmp", "cut short");
    if (links_are_links) set_trap(Trap::SymbolicLink, previews / "rendu-jeu/lien", elsewhere.path());

    const RunningApp app(stagewright_command(home.path(), {"--sans-fenetre"}, {{"BRIX_CACHE", ""}}));
    auto family = laid.begin();
    for (const auto& [folder, file] : families) {
        std::vector<std::string> kept = family->kept();
        if (file == "couches.json") kept.insert(std::ranges::lower_bound(kept, "plantes"), "plantes");
        EXPECT_EQ(names_in(folder), kept) << path_text(folder);
        EXPECT_TRUE(family++->link_target_whole()) << path_text(folder);
    }
    EXPECT_TRUE(is_file(foreign));
}

/// The first error line of a start that must fail; the process is ended, for it may be showing the error in a message
/// box. One that starts instead is ended after a while, and nothing is said.
std::string start_error(const Path& home, const std::vector<std::string>& arguments) {
    Process process = must(Process::start(stagewright_command(home, arguments)));
    std::jthread watchdog([&](const std::stop_token& stop) {
        for (int tenths = 0; tenths < 200 && !stop.stop_requested(); ++tenths) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!stop.stop_requested()) process.kill_tree();
    });
    const std::string said = read_until_line(process.errors, "erreur");
    watchdog.request_stop();
    process.kill_tree();
    std::ignore = process.wait();
    return said;
}

TEST(Start, RefusesALibraryAmongTheGamesFilesAndMakesNothingThere) {
    const TempFolder home;
    const Path game = home / "Jeu";
    const Path paks = game / "Content/Paks";
    must(create_folders(paks));
    std::vector<std::string> spellings = {path_text(game), path_text(home / "ailleurs/../Jeu")};
    if (!on_windows) {  // where making a link takes a right that tests do not have
        std::filesystem::create_directory_symlink(game, home / "lien");
        spellings.push_back(path_text(home / "lien"));
    }
    const std::string_view places[] = {"Content/Stagewright", "Content/Paks/Stagewright", "Content/Paks",
                                       "Stagewright",         "Binaries/Win64/speciales", ""};
    for (const std::string& spelt : spellings) {
        for (const std::string_view place : places) {
            const std::string library = place.empty() ? spelt : spelt + "/" + std::string(place);
            const auto missing = first_missing_folder(to_path(library));
            for (const std::vector<std::string>& game_given :
                 {std::vector<std::string>{"--jeu", path_text(paks)}, std::vector<std::string>{}}) {
                std::vector<std::string> arguments = {"--sans-fenetre", "--bibliotheque", library};
                arguments.insert(arguments.end(), game_given.begin(), game_given.end());
                const std::string said = start_error(home.path(), arguments);
                EXPECT_TRUE(said.contains(format("erreur : bibliothèque : {} est dans le dossier du jeu", library)))
                    << said;
                if (missing) {
                    EXPECT_FALSE(link_info(*missing)) << path_text(*missing);
                }
            }
        }
    }
    // The folder that holds the game's: the game's folder would be taken for one of its stages.
    for (const Path& holder : {home.path(), game / "Content/../.."}) {
        const std::string said =
            start_error(home.path(), {"--sans-fenetre", "--bibliotheque", path_text(holder), "--jeu", path_text(paks)});
        EXPECT_TRUE(said.contains(format("erreur : bibliothèque : {} contient le dossier du jeu", path_text(holder))))
            << said;
    }
    // Beside the game, under a name that begins as the game's does; and the game given through a link, whose folders
    // above lead elsewhere.
    const Path given_paks = on_windows ? paks : home / "lien/Content/Paks";
    RunningApp app(stagewright_command(home.path(), {"--sans-fenetre", "--jeu", path_text(given_paks), "--bibliotheque",
                                                     path_text(home / "Jeu2/speciales")}));
    EXPECT_TRUE(is_folder(home / "Jeu2/speciales"));
    // Spelt through the game's folders and back out of them.
    RunningApp beside(stagewright_command(home.path(), {"--sans-fenetre", "--jeu", path_text(paks), "--bibliotheque",
                                                        path_text(game / "Content/../../speciales")}));
    EXPECT_TRUE(is_folder(home / "speciales"));
}

#ifdef __linux__
/// A folder of the game mounted elsewhere, at whatever depth, is the game's by that path too: a library there, or under
/// it, is refused at start and nothing is made; the folder that holds the game's, mounted so, is refused for holding
/// it.
TEST(Start, RefusesALibraryInAFolderOfTheGameMountedElsewhere) {
    const TempFolder home;
    const Path game = home / "Jeu";
    const Path paks = game / "Content/Paks";
    for (const std::string_view made : {"Jeu/Content/Paks", "Jeu/Content/x", "Jeu/Binaries/Win64", "m/x", "m/win64"}) {
        must(create_folders(home / made));
    }
    std::string why_not;
    std::vector<BindMount> mounts;
    for (const auto& [from, at] :
         {std::pair(game / "Content/x", home / "m/x"), std::pair(game / "Binaries/Win64", home / "m/win64")}) {
        auto mount = BindMount::make(from, at, why_not);
        if (!mount) GTEST_SKIP() << why_not;
        mounts.push_back(std::move(*mount));
    }
    for (const Path& library : {home / "m/x", home / "m/x/speciales", home / "m/win64/speciales"}) {
        const std::string said = start_error(
            home.path(), {"--sans-fenetre", "--bibliotheque", path_text(library), "--jeu", path_text(paks)});
        EXPECT_TRUE(said.contains(format("erreur : bibliothèque : {} est dans le dossier du jeu", path_text(library))))
            << said;
    }
    EXPECT_EQ(folder_contents(game / "Content/x"), (std::map<std::string, Bytes>{}));
    EXPECT_FALSE(is_folder(game / "Content/x/speciales"));
    EXPECT_FALSE(is_folder(game / "Binaries/Win64/speciales"));
    // The folder that holds the game's, by another path.
    must(create_folders(home / "m/dossier"));
    auto holder = BindMount::make(home.path(), home / "m/dossier", why_not);
    ASSERT_TRUE(holder) << why_not;
    const std::string said = start_error(
        home.path(), {"--sans-fenetre", "--bibliotheque", path_text(home / "m/dossier"), "--jeu", path_text(paks)});
    EXPECT_TRUE(
        said.contains(format("erreur : bibliothèque : {} contient le dossier du jeu", path_text(home / "m/dossier"))))
        << said;
}
#endif

TEST(Removal, DeletesOnlyWhatTheMarkerMayClaim) {
    const TempFolder game;
    game.write("~mods/.brix-installe.json",
               R"({"cree":true,"fichiers":["a.pak","../x.pak","notes.txt",7,"gone.utoc"]})");
    for (const char* file : {"x.pak", "~mods/a.pak", "~mods/a.pak.brix-tmp", "~mods/notes.txt"}) game.write(file, "");

    EXPECT_EQ(run("stagewright", {"--retirer-du-jeu", "--mods"}).code, 1);
    // None of these names is one that an install gives; those that stand in ~mods are named as left there.
    const Finished finished = run("stagewright", {"--retirer-du-jeu", "--mods", path_text(game / "~mods")});
    EXPECT_EQ(finished.code, 1);
    EXPECT_TRUE(
        finished.errors.contains("erreur : rien ne montre que l'app a posé a.pak, notes.txt, laissés dans ~mods"))
        << finished.errors;
    EXPECT_EQ(must(list_folder(game / "~mods")),
              (std::vector{game / "~mods/a.pak", game / "~mods/a.pak.brix-tmp", game / "~mods/notes.txt"}));
    EXPECT_TRUE(is_file(game / "x.pak"));
}

/// A stage's build in the library where the uninstaller looks for it, its copy in ~mods with a marker that claims it,
/// and a stranger's file beside them.
struct Installed {
    Installed() {
        for (const std::string_view extension : {".ucas", ".pak", ".utoc"}) {
            const std::string name = format("brix_s_brixa_P{}", extension);
            home.write("Stagewright/speciales/a/construit/" + name, name);
            home.write("jeu/~mods/" + name, name);
        }
        home.write("jeu/~mods/.brix-installe.json", marker_text);
        home.write("jeu/~mods/theirs.pak", "theirs");
    }

    [[nodiscard]] Finished remove(const Path& mods) const {
        return run("stagewright", {"--retirer-du-jeu", "--mods", path_text(mods)},
                   stagewright_command(home.path(), {}).environment);
    }

    [[nodiscard]] std::vector<std::string> listing() const {
        std::vector<std::string> names;
        for (const Path& file : must(list_folder(mods))) names.push_back(path_text(file.filename()));
        std::ranges::sort(names);
        return names;
    }

    static constexpr std::string_view marker_text =
        R"({"cree":true,"fichiers":["brix_s_brixa_P.ucas","brix_s_brixa_P.pak","brix_s_brixa_P.utoc"]})";
    TempFolder home;
    Path mods = home / "jeu/~mods";
};

TEST(Removal, OverADamagedMarkerRemovesWhatIsOursOrFailsKeepingIt) {
    // As it was, without even a lock of ~mods left behind.
    const std::vector<std::string> everything = {".brix-installe.json", "brix_s_brixa_P.pak", "brix_s_brixa_P.ucas",
                                                 "brix_s_brixa_P.utoc", "theirs.pak"};
    const auto write_marker = [](std::string text) {
        return [text](const Path& marker) { must(write_file(marker, text)); };
    };
    const std::string cut(Installed::marker_text.substr(0, Installed::marker_text.size() / 2));
    std::vector<std::tuple<std::string, std::function<void(const Path&)>, bool>> cases = {
        {"{}", write_marker("{}"), true},
        {"[1,2,null]", write_marker(R"({"fichiers":[1,2,null]})"), true},
        {"../x.pak", write_marker(R"({"fichiers":["../x.pak"]})"), true},
        {"cut", write_marker(cut), true},
        // What no switch can replace stops the uninstall, which then says so and removes nothing.
        {"folder", [](const Path& marker) { must(create_folders(marker / "x")); }, false},
    };
#ifndef _WIN32
    cases.emplace_back(
        "pipe", [](const Path& marker) { ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0); }, true);
    cases.emplace_back(
        "device", [](const Path& marker) { std::filesystem::create_symlink("/dev/zero", marker); }, true);
#endif
    // The marker that stays records them as maybe ours, for the app's uninstall with its library.
    const std::vector<std::string> looking_ours = {".brix-installe.json", "brix_s_brixa_P.pak", "brix_s_brixa_P.ucas",
                                                   "brix_s_brixa_P.utoc", "theirs.pak"};
    for (const auto& [kind, plant, removed] : cases) {
        // Without the library, only what the marker's text still names whole is known as ours; here that is nothing,
        // and what looks like ours stays, named.
        for (const bool library : {true, false}) {
            const Installed installed;
            if (!library) must(remove_tree(installed.home / "Stagewright"));
            const Path marker = installed.mods / ".brix-installe.json";
            must(remove_file(marker));
            plant(marker);
            const bool known = removed && library;
            const Finished finished = installed.remove(installed.mods);
            const std::string name = format("{} {}", kind, library);
            EXPECT_EQ(finished.code, known ? 0 : 1) << name << " " << finished.errors;
            EXPECT_EQ(installed.listing(), known     ? std::vector<std::string>{"theirs.pak"}
                                           : removed ? looking_ours
                                                     : everything)
                << name;
            if (removed && !library) {
                EXPECT_TRUE(
                    finished.errors.contains("brix_s_brixa_P.pak, brix_s_brixa_P.ucas, brix_s_brixa_P.utoc, "
                                             "laissés dans ~mods"))
                    << name << " " << finished.errors;
            }
        }
    }
}

TEST(Removal, ThatCannotRemoveAllOfOursFailsAndKeepsClaimingIt) {
    const Installed installed;
    must(create_folders(installed.mods / "brix_s_brixa_P.utoc.brix-tmp/x"));
    const Finished finished = installed.remove(installed.mods);
    EXPECT_EQ(finished.code, 1);
    EXPECT_TRUE(finished.errors.contains("brix_s_brixa_P.utoc.brix-tmp")) << finished.errors;
    EXPECT_EQ(must(read_text_file(installed.mods / ".brix-installe.json")), Installed::marker_text);
    must(remove_tree(installed.mods / "brix_s_brixa_P.utoc.brix-tmp"));
    EXPECT_EQ(installed.remove(installed.mods).code, 0);
    EXPECT_EQ(installed.listing(), std::vector<std::string>{"theirs.pak"});
}

TEST(Removal, TouchesNothingInTheGamesOwnFolders) {
    const Installed installed;
    const Path game = installed.home / "Jeu";
    std::vector<Path> places = {game / "Content/Paks", game / "Content", game / "Binaries/Win64", game};
    if (!on_windows) {  // where making a link takes a right that tests do not have
        must(create_folders(game / "Content/Paks"));
        std::filesystem::create_directory_symlink(game / "Content/Paks", installed.home / "lien");
        places.push_back(installed.home / "lien");
    }
    for (const Path& folder : places) {
        must(create_folders(folder));
        must(write_file(folder / "pakchunk0-Windows.utoc", std::string("the game's")));
        must(write_file(folder / ".brix-installe.json", std::string(R"({"fichiers":["pakchunk0-Windows.utoc"]})")));
        const Finished finished = installed.remove(folder);
        EXPECT_EQ(finished.code, 1) << path_text(folder);
        // Paks itself, by its name or a link, is told as such.
        const bool is_paks = folder == game / "Content/Paks" || folder == installed.home / "lien";
        EXPECT_TRUE(finished.errors.contains(is_paks ? "est le dossier Paks du jeu" : "hors de Paks"))
            << finished.errors;
        EXPECT_EQ(must(read_text_file(folder / "pakchunk0-Windows.utoc")), "the game's") << path_text(folder);
    }
}

#ifdef __linux__
/// A ~mods that is the game's Paks folder by another path, a bind mount: whether Steam knows the game or not, the
/// mount leads to the game's Paks and the place is refused, and the game's files stay.
TEST(Removal, TouchesNoneOfTheGamesContainersThroughAMountedFolder) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path bound = home / "lien-paks";
    must(create_folders(bound));
    std::string why_not;
    const auto mount = BindMount::make(game.paks, bound, why_not);
    if (!mount) GTEST_SKIP() << why_not;
    const auto game_files = folder_contents(game.paks);
    const std::string marker =
        R"({"cree":false,"fichiers":["pakchunk0-Windows.pak","pakchunk0-Windows.ucas","pakchunk0-Windows.utoc"],)"
        R"("speciales":[],"date":1,"build":null})";
    for (const bool steam : {true, false}) {
        must(write_file(bound / ".brix-installe.json", marker));
        const Environment environment = {{"ProgramFiles", path_text(steam ? game.program_files : home.path())}};
        const Finished finished = run("stagewright", {"--retirer-du-jeu", "--mods", path_text(bound)},
                                      stagewright_command(home.path(), {}, environment).environment);
        EXPECT_EQ(finished.code, 1) << steam;
        EXPECT_TRUE(finished.errors.contains("est le dossier Paks du jeu")) << steam << " " << finished.errors;
        std::ignore = remove_file(game.paks / ".brix-installe.json");
        EXPECT_EQ(folder_contents(game.paks), game_files) << steam;
    }
}
#endif

}  // namespace
}  // namespace marl::test
