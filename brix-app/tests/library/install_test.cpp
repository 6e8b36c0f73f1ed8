#include <gtest/gtest.h>

#include <thread>

#include "brix-app/library/marker.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

const std::string registry(registry_container_name);

/// Stage "a" is built, and the registry lies ready where the puppet, as `brix`, would have written it.
struct Install : testing::Test, TestApp {
    Install() {
        build("a");
        for (const auto extension : container_extensions)
            folder.write(format("speciales/.jeu/registre/{}{}", registry, extension), "reg");
    }

    void build(std::string_view id) const {
        for (const auto extension : container_extensions) {
            folder.write(format("speciales/{}/construit/{}{}", id, stage_container_name(id), extension), "stage");
        }
    }

    Path in_mods(std::string_view name) const { return *app.mods_dir / to_path(name); }
    InstallMarker marker() const { return read_install_marker(*app.mods_dir).value(); }

    std::string mods_listing() const {
        std::vector<std::string> names;
        for (const Path& file : must(list_folder(*app.mods_dir))) names.push_back(path_text(file.filename()));
        return join(names, " ");
    }

    /// A file that can be neither replaced nor deleted, even by an administrator.
    void jam(std::string_view name) const {
        must(remove_file_if_present(in_mods(name)));
        must(create_folders(in_mods(name)));
    }
};

TEST_F(Install, PlacesWholeStagesAndUninstallLeavesNoTrace) {
    build("b");
    must(remove_file(folder / "speciales/b/construit/brix_s_brixb_P.pak"));
    folder.write("speciales/a/speciale.json", R"({"nom":"A","epreuve":" Rallye du Col ","lieu":"Ailleurs"})");
    folder.write("speciales/a/route/route.json",
                 R"({"length":12350,"origin":{"lat":0,"lon":0},"center":[[0,0,0],[1,1,1]]})");

    EXPECT_EQ(post("jeu/installer").body, json(R"({"speciales":1,"copie":24,"journal":""})"));
    Json entry = json(must(read_text_file(folder / "speciales/.jeu/speciales.json")))[0];
    EXPECT_EQ(marker().speciales[0], entry);
    entry.remove("date");
    EXPECT_EQ(entry.text(),
              R"({"id":"BrixA","nom":"A","km":12.4,"lieu":{"cle":"BrixLieuRallyeDuCol","nom":"Rallye du Col"},)"
              R"("menu":null,"speciale":"a"})");
    EXPECT_EQ(post("jeu/installer").body["copie"], 0);
    EXPECT_EQ(get("jeu").body["conteneurs"][0], json(R"({"nom":"brix_s_brixa_P","octets":15,"notre":true})"));

    EXPECT_EQ(post("jeu/desinstaller").body["retires"], 6);
    EXPECT_FALSE(is_folder(*app.mods_dir));
}

TEST_F(Install, NeverTouchesAStrangersFile) {
    folder.write("Paks/~mods/brix_s_brixa_P.pak", "theirs");
    EXPECT_EQ(post("jeu/installer").outcome(), "409 pas-a-nous");
    EXPECT_EQ(post("jeu/desinstaller").body["retires"], 0);
    EXPECT_EQ(mods_listing(), "brix_s_brixa_P.pak");
    EXPECT_EQ(must(read_text_file(in_mods("brix_s_brixa_P.pak"))), "theirs");
}

TEST_F(Install, IsRefusedWhenNotReady) {
    const uint32_t job = block_jobs();
    EXPECT_EQ(post("jeu/installer").outcome(), "409 travail-en-cours");
    app.job_table->stop_job(job);
    finished_job(job);
    {
        const auto lock = must(take_install_lock(""));
        std::jthread([&] { EXPECT_EQ(post("jeu/desinstaller").outcome(), "409 installation-en-cours"); }).join();
    }
    app.brix_exe = program("brix");
    EXPECT_EQ(post("jeu/installer").outcome(), "500 registre");
    app.brix_exe = program("absent");
    EXPECT_EQ(post("jeu/installer").outcome(), "500 brix");
    must(remove_tree(folder / "speciales/a"));
    EXPECT_EQ(post("jeu/installer").outcome(), "409 rien-a-installer");
    EXPECT_FALSE(is_folder(*app.mods_dir));
}

TEST_F(Install, ThatFailsMidwayClaimsItsFilesButNotItsSuccess) {
    app.game_build = "101";
    post("jeu/installer");
    build("b");
    app.game_build = "102";
    jam("brix_s_brixb_P.utoc.brix-tmp");
    EXPECT_EQ(post("jeu/installer").outcome(), "500 copie");
    EXPECT_TRUE(is_file(in_mods("brix_s_brixb_P.ucas")));
    EXPECT_EQ(marker().speciales.size(), 1U);
    EXPECT_EQ(marker().build, "101");

    post("jeu/desinstaller");
    EXPECT_EQ(mods_listing(), "brix_s_brixb_P.utoc.brix-tmp");
}

TEST_F(Install, KeepsClaimingWhatItCouldNotDelete) {
    build("b");
    post("jeu/installer");
    must(remove_tree(folder / "speciales/b"));
    jam("brix_s_brixb_P.pak");
    EXPECT_EQ(post("jeu/installer").outcome(), "200");
    EXPECT_FALSE(is_file(in_mods("brix_s_brixb_P.ucas")));
    EXPECT_EQ(marker().fichiers.size(), 7U);
    EXPECT_EQ(marker().fichiers.back(), "brix_s_brixb_P.pak");
    EXPECT_EQ(post("jeu/desinstaller").outcome(), "500 suppression");
}

TEST_F(Install, IsRedoneAfterAGameUpdate) {
    post("jeu/installer");
    EXPECT_EQ(refresh_install_after_game_update(app), std::nullopt);
    app.game_build = "103";
    EXPECT_EQ(refresh_install_after_game_update(app), "jeu mis à jour (102 → 103) : registre refait");

    app.game_build = "104";
    must(remove_tree(folder / "speciales/a"));
    EXPECT_EQ(refresh_install_after_game_update(app),
              "jeu mis à jour (103 → 104) : registre retiré, à refaire (aucune spéciale construite à installer)");
    EXPECT_EQ(mods_listing(), ".brix-installe.json brix_s_brixa_P.pak brix_s_brixa_P.ucas brix_s_brixa_P.utoc");
    EXPECT_EQ(refresh_install_after_game_update(app), std::nullopt);
}

TEST_F(Install, RedoneInVainDisownsOnlyWhatIsGone) {
    post("jeu/installer");
    build("b");
    app.game_build = "103";
    jam(registry + ".pak");
    ASSERT_TRUE(refresh_install_after_game_update(app).value().contains("registre retiré"));
    EXPECT_TRUE(marker().claims("brix_s_brixb_P.utoc"));
    EXPECT_TRUE(marker().claims(registry + ".pak"));
    EXPECT_FALSE(marker().claims(registry + ".utoc"));
    EXPECT_EQ(marker().build, "102");
}

}  // namespace
}  // namespace brix::app
