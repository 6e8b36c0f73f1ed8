#include "brix-app/rendu/jeu/game_render.hpp"

#include <gmock/gmock.h>

#include <future>

#include "brix-app/rendu/cache_dir.hpp"
#include "brix-app/rendu/plant_models.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/file.hpp"
#include "marl-base/image.hpp"
#include "standin/game/game.hpp"
#include "standin/game/material.hpp"
#include "standin/game/static_mesh.hpp"
#include "standin/game/texture.hpp"

namespace brix::app {
namespace {

using standin::material_package;
using testing::ElementsAre;
using testing::StartsWith;

const std::string terrain = "/Game/Environments/WalesS4HafrenSouth/TerrainMaterialInstances/MI_Terrain9MatBlend1053";

class GameRender : public testing::Test, public TestApp {
protected:
    /// Returns its path.
    std::string add_texture(std::string_view name) {
        const std::string path = format("/Game/{}", name);
        game.add(standin::texture_package(path, {.format = uasset::BlockFormat::Bc1, .width = 16, .height = 16}));
        return path;
    }

    // Writes the game as it stands at this call, so whatever a test adds to it must be added
    // before. The answer is returned unchecked, since some tests expect a refusal.
    Answer prepare() {
        const auto installed = must(standin::write_game(game, folder / "game"));
        app.game.paks_dir = installed.paks;
        app.game.usmap_path = installed.usmap;
        return post("rendu/jeu/preparer");
    }

    // A wrong content type is recorded without stopping the test, and the body is returned all the
    // same.
    std::string served(std::string_view name, std::string_view content_type) const {
        const Response response = call("GET", format("rendu/jeu/{}", name));
        EXPECT_EQ(response.content_type, content_type) << name;
        return response.body;
    }

    Json kit() const { return json(served("plantes/plantes.json", "application/json")); }

    standin::Game game;
};

TEST_F(GameRender, PreparesAndServesTheWholeGame) {
    EXPECT_EQ(get("rendu/jeu").body.text(), R"({"jeu":true,"pret":false,"couches":null,"plantes":false})");
    game = standin::describe_game();
    // The preparation answers with the same state that a later GET gives, so a caller needs no
    // second request.
    const Json state = prepare().body;
    EXPECT_EQ(state, get("rendu/jeu").body);
    EXPECT_EQ(state["plantes"], true);

    const Json& layers = state["couches"];
    // Compared as text, which fixes the order of the layers as well as their sizes.
    EXPECT_EQ(layers["tailles"].text(), R"({"asphalte":0.5,"roche":5.0,"herbe":2.0,"foret":2.5,"terre":3.0})");
    EXPECT_EQ(layers["teintes"]["asphalte"], json("[1.0, 1.0, 1.0625]"));
    EXPECT_EQ(layers["teintes"]["bascote"], json("[1.0, 1.0, 1.0]"));
    EXPECT_EQ(layers["sources"].size(), 7);
    for (const auto& [layer, source] : layers["sources"].members()) {
        EXPECT_TRUE(decode_jpeg(as_bytes(served(layer + ".jpg", "image/jpeg")), 512, 512));
    }

    const Json plants = kit();
    EXPECT_EQ(plants["erreurs"], Json::array());
    size_t bytes = 0;
    // The models keep fixed places: 0 to 11 are trees, 12 to 25 plants. Only trees have an
    // impostor, and it is level 3, just after the three mesh levels 0 to 2.
    for (size_t i = 0; i < 26; ++i) {
        const Json& model = plants["modeles"][i];
        EXPECT_EQ(model["sorte"], i < 12 ? "arbre" : "plante");
        EXPECT_EQ(model["rvt"], i == 15 || i == 16);
        EXPECT_EQ(model["imposteur"]["lod"], i < 12 ? Json(3) : Json());
        EXPECT_EQ(model["lods"].size(), 3);
        bytes += served(format("plantes/m{}.bin", i), "application/octet-stream").size();
    }
    // The announced size is the sum of the model files alone; the textures are not counted in it.
    EXPECT_EQ(plants["octets"], bytes);

    const Json& maple = plants["modeles"][0];
    // Four screen sizes for three mesh levels: the last goes with the impostor.
    EXPECT_EQ(maple["ecrans"], json("[2.0, 1.0, 0.5, 0.25]"));
    EXPECT_NEAR(*maple["boite"][1][1].as_f64(), 19.7, 1e-4);
    // The impostor pivots at half the height of the box: 19.7 / 2 = 9.85, on the vertical axis,
    // which comes second.
    EXPECT_EQ(maple["imposteur"]["pivot"], json("[0.0, 9.85, 0.0]"));
    EXPECT_EQ(maple["lods"][0]["sections"][0]["feuille"], false);
    EXPECT_EQ(maple["lods"][0]["sections"][1]["feuille"], true);
    EXPECT_THAT(served(format("plantes/t{}.png", maple["imposteur"]["normale"].text()), "image/png"),
                StartsWith("\x89PNG"));
}

TEST_F(GameRender, WritesThroughNoLinkLeftAtTheNamesOfItsFiles) {
    game = standin::describe_game();
    ASSERT_EQ(prepare().outcome(), "200");
    const Path layers = game_layers_dir(app.game.game_build, render_cache_dir(*app.stage_library));
    std::vector<Path> written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(layers)) {
        if (entry.is_regular_file()) written.push_back(entry.path());
    }
    // Guards the loops below, which would pass without checking much if the first preparation had
    // written little or nothing.
    ASSERT_GT(written.size(), 50U);
    const Path victim = folder.write("victim", "precious");

    for (const Trap trap : traps) {
        // Every file of the first preparation gives way to a trap leading to the victim, so that
        // the second preparation meets one at each name that it writes.
        for (const Path& file : written) {
            must(remove_file(file));
            set_trap(trap, file, victim);
        }
        EXPECT_EQ(post("rendu/jeu/preparer").outcome(), "200") << trap_name(trap);
        EXPECT_TRUE(must(read_text_file(victim)) == "precious") << trap_name(trap);
        for (const Path& file : written) {
            const auto info = link_info(file);
            // A plain file with a single name is neither a symbolic link nor a hard link still
            // shared with the victim: the trap was replaced, not written through.
            EXPECT_TRUE(info && info->kind == FileKind::File && info->names == 1) << trap_name(trap) << ": " << file;
        }
        // Nor a temporary file: each write's has a name of its own, which nobody can have put a link at.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(layers)) {
            EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << trap_name(trap) << ": " << entry.path();
        }
    }
}

TEST_F(GameRender, TerrainLayersGoByKeywordThenTakeTheLastLeftovers) {
    // T_Lawn exists but is no texture: it ends in the errors, and its slot's size of 7 is used by
    // no layer. The empty name in slot 4 is passed over without an error.
    game.add(standin::simple_asset("/Game/T_Lawn", "Material"));
    game.add(material_package(terrain, {.textures = {{"Material1Color", "/Game/T_Lawn"},
                                                     {"Material2Color", add_texture("T_Meadow")},
                                                     {"Material3Color", add_texture("T_ROCKY_FOREST")},
                                                     {"Material4Color", ""},
                                                     {"Material5Color", add_texture("T_Grass")},
                                                     {"Material9Color", add_texture("T_Sand")}},
                                        .scalars = {{"Material1Size", 7}, {"Material9Size", 9}}}));
    const Json layers = prepare().body["couches"];
    // T_ROCKY_FOREST goes to foret although its name also speaks of rock. T_Meadow has already
    // filled herbe when T_Grass comes, which is left over and ends as roche.
    EXPECT_EQ(layers["sources"].text(),
              R"({"herbe":"/Game/T_Meadow.T_Meadow","foret":"/Game/T_ROCKY_FOREST.T_ROCKY_FOREST",)"
              R"("terre":"/Game/T_Sand.T_Sand","roche":"/Game/T_Grass.T_Grass"})");
    // A slot without a size of its own gets 2.0; terre has the 9 of slot 9, where its texture was
    // found.
    EXPECT_EQ(layers["tailles"].text(), R"({"herbe":2.0,"foret":2.0,"terre":9.0,"roche":2.0})");
    EXPECT_EQ(layers["teintes"], Json::object());
    EXPECT_EQ(layers["erreurs"], json(R"(["/Game/T_Lawn : pas de Texture2D"])"));

    // Such a game has no plant, which is no failure.
    EXPECT_EQ(kit()["modeles"], Json::Array(26));
    // A model that is not found leaves a null at its place, so the others keep their indices, and
    // adds one error.
    EXPECT_EQ(kit()["erreurs"].size(), 26);
}

TEST_F(GameRender, ASlotTakesItsBestColourOrTellsWhatItHas) {
    const std::string first = add_texture("T_First");
    const std::string second = add_texture("T_Second");
    // One terrain texture such as this is enough for the preparation to succeed; without it the
    // plants would not be reached with a 200.
    game.add(material_package(terrain, {.textures = {{"Material1Color", add_texture("T_Grass")}}}));
    game.add(material_package("/Game/MI_A", {.textures = {{"BaseColor", second}, {"ColorOpacity", first}}}));
    game.add(material_package("/Game/MI_B", {.textures = {{"NormalColor", second}, {"Leaf ALBEDO", first}}}));
    game.add(material_package("/Game/MI_C", {.textures = {{"Normal", second}, {"Gloss", second}}}));
    game.add(standin::mesh_package(std::string(plant_model_paths[0]),
                                   {.lods = {standin::box_lod({0, 0, 0}, {100, 200, 300})},
                                    .materials = {{"A", standin::asset("/Game/MI_A")},
                                                  {"B", standin::asset("/Game/MI_B")},
                                                  {"C", standin::asset("/Game/MI_C")},
                                                  {"None"}}}));
    game.add(standin::simple_asset(std::string(plant_model_paths[1]), "Material"));
    ASSERT_EQ(prepare().outcome(), "200");

    const Json plants = kit();
    // MI_A and MI_B both lead to T_First: ColorOpacity goes before BaseColor, and albedo, in
    // whatever case, before NormalColor. A texture used by two slots is listed once.
    EXPECT_EQ(plants["textures"].size(), 1);
    // Centimetres become metres and the last two axes change places: (100, 200, 300) gives (1, 3,
    // 2).
    EXPECT_EQ(plants["modeles"][0]["boite"], json("[[0.0, 0.0, 0.0], [1.0, 3.0, 2.0]]"));
    EXPECT_EQ(plants["erreurs"][0], format("{} : pas de StaticMesh", plant_model_paths[1]));
    // Models 1 to 25 each fail, which fills errors 0 to 24; those of the slots follow. The slot
    // without a material is reported with an empty path and an empty list.
    EXPECT_THAT(plants["erreurs"].items().subspan(25),
                ElementsAre(Json(R"(/Game/MI_C : pas de couleur parmi ["Normal", "Gloss"])"),
                            Json(" : pas de couleur parmi []")));
}

TEST_F(GameRender, AFailedPreparationLeavesTheLayersNotReady) {
    // The presence of couches.json is what makes the layers count as ready. A preparation that
    // fails must not leave the earlier one standing.
    folder.write("cache/rendu-jeu/102/couches.json", "{}");
    EXPECT_EQ(get("rendu/jeu").body["pret"], true);
    EXPECT_THAT(*post("rendu/jeu/preparer").body["erreur"].as_string(), StartsWith("jeu : "));
    EXPECT_EQ(get("rendu/jeu").body["pret"], false);

    game.add(material_package(terrain, {.textures = {{"Material1Color", add_texture("T_Cliff")}}}));
    const Answer answer = prepare();
    EXPECT_EQ(answer.outcome(), "500 rendu-jeu");
    EXPECT_EQ(answer.body["erreur"], "textures du jeu introuvables : ");
    EXPECT_EQ(get("rendu/jeu").body["pret"], false);
}

TEST_F(GameRender, PreparingNeedsTheGameAndRunsAlone) {
    const std::lock_guard running(*app.game_render_lock);
    const auto outcome = [&] {
        // The request runs on another thread, because this one holds the lock and could not
        // properly contend with itself for it.
        return std::async(std::launch::async, [&] { return post("rendu/jeu/preparer"); }).get().outcome();
    };
    EXPECT_EQ(outcome(), "409 rendu-jeu-occupe");
    app.game.paks_dir.reset();
    // The lock is still held here: a missing game is reported before a preparation under way.
    EXPECT_EQ(outcome(), "409 jeu-introuvable");
    EXPECT_EQ(get("rendu/jeu").body["jeu"], false);
}

TEST_F(GameRender, ServesOnlyItsOwnNames) {
    // Up to four digits may follow the letter, even none. These names answer to GET only.
    for (const char* name : {"plantes/t.png", "plantes/m9999.bin", "herbe.jpg"}) {
        folder.write(format("cache/rendu-jeu/102/{}", name), "");
        EXPECT_EQ(call("GET", format("rendu/jeu/{}", name)).status, 200) << name;
        EXPECT_EQ(post(format("rendu/jeu/{}", name)).outcome(), "404 inconnu") << name;
    }
    for (const char* name : {"plantes/t12345.png", "plantes/x1.png", "plantes/t1.bin", "Roche.jpg", "couches.json",
                             "plantes/../herbe.jpg", "preparer"}) {
        // The file is there, so the 404 comes from the name: five digits, an unknown letter, the
        // wrong extension, a capital, the index, a path that climbs, or the name of the POST
        // request.
        folder.write(format("cache/rendu-jeu/102/{}", name), "");
        EXPECT_EQ(get(format("rendu/jeu/{}", name)).outcome(), "404 inconnu") << name;
    }
    // A permitted name without a file gets the same refusal.
    EXPECT_EQ(get("rendu/jeu/terre.jpg").outcome(), "404 inconnu");
}

TEST_F(GameRender, ServesOnlyPlainFilesOfItsOwn) {
    const Path victim = folder.write("ailleurs/secret.txt", "secret");
    const Path layers = folder / "cache/rendu-jeu/102";
    for (const Standing standing : standings) {
        for (const char* name : {"foret.jpg", "plantes/plantes.json", "plantes/m0.bin", "plantes/t0.png"}) {
            // Skips the kinds that cannot be made here.
            if (!stand(standing, layers / to_path(name), victim)) continue;
            // Opening a pipe that nobody writes to can block, so the answer is awaited on another
            // thread for a limited time.
            auto answer = std::async(std::launch::async, [&] { return call("GET", format("rendu/jeu/{}", name)); });
            ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready) << name;
            const Response response = answer.get();
            EXPECT_EQ(response.status, 404) << standing_name(standing) << ": " << name << ": " << response.body;
        }
        // Nor do the layers and the plants count as prepared.
        if (stand(standing, layers / "couches.json", folder.write("ailleurs/couches.json", "{}"))) {
            const Json state = get("rendu/jeu").body;
            EXPECT_EQ(state["pret"], false) << standing_name(standing);
            EXPECT_EQ(state["plantes"], false) << standing_name(standing);
        }
        must(remove_tree(layers));
    }
}

TEST_F(GameRender, EachBuildOfTheGameHasItsFolder) {
    // Only ASCII letters and digits are kept, which leaves no way out of the cache; when none
    // remain the name is jeu, and 25 characters are cut to 24.
    for (const auto& [build, name] : {std::pair{"../1.2 (beta)", "12beta"},
                                      {"é", "jeu"},
                                      {"1234567890123456789012345", "123456789012345678901234"}}) {
        app.game.game_build = build;
        EXPECT_EQ(game_layers_dir(app.game.game_build, render_cache_dir(*app.stage_library)),
                  folder / "cache" / "rendu-jeu" / name);
    }
}

}  // namespace
}  // namespace brix::app
