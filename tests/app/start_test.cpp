#include <gtest/gtest.h>

#include "marl-base/platform/socket.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/must.hpp"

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

TEST(Removal, DeletesOnlyWhatTheMarkerMayClaim) {
    const TempFolder game;
    game.write("~mods/.brix-installe.json",
               R"({"cree":true,"fichiers":["a.pak","../x.pak","notes.txt",7,"gone.utoc"]})");
    for (const char* file : {"x.pak", "~mods/a.pak", "~mods/a.pak.brix-tmp", "~mods/notes.txt"}) game.write(file, "");

    EXPECT_EQ(run("stagewright", {"--retirer-du-jeu", "--mods"}).code, 1);
    EXPECT_EQ(run("stagewright", {"--retirer-du-jeu", "--mods", path_text(game / "~mods")}).code, 0);
    EXPECT_EQ(must(list_folder(game / "~mods")), std::vector{game / "~mods/notes.txt"});
    EXPECT_TRUE(is_file(game / "x.pak"));
}

}  // namespace
}  // namespace marl::test
