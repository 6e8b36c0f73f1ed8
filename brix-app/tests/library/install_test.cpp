#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "brix-app/library/documents.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/marker.hpp"
#include "brix-app/library/mods_set.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/number.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/check.hpp"
#include "marl-iostore/container_set.hpp"
#include "tests/support/files.hpp"
#include "tests/support/sweep.hpp"

namespace brix::app {
namespace {

const std::string registry(registry_container_name);

std::optional<std::string> refresh_after_game_update(const AppState& app) {
    return refresh_install_after_game_update(app.game, *app.stage_library, app.brix_exe, build_hold_in(app.job_table));
}

/// The whole answer of a refusal of the library whose last argument ends with `named`, "{path} : {words}": where the
/// words are ours, the reason beside it gives their code and the whole path, and otherwise there is none.
[[maybe_unused]] void expect_library_refusal(const Answer& refused, const Path& library, std::string_view named,
                                             std::string_view code) {
    const size_t cut = named.find(" : ");
    ASSERT_NE(cut, std::string_view::npos) << named;
    const std::string said(refused.body["args"][0].as_string().value_or(""));
    EXPECT_EQ(refused.body["args"].size(), 1U) << refused.body.text();
    EXPECT_EQ(refused.body["erreur"], "bibliothèque : " + said) << refused.body.text();
    EXPECT_TRUE(said.starts_with(path_text(library)) && said.ends_with(named)) << refused.body.text();
    if (code.empty()) {
        EXPECT_TRUE(refused.body["raison"].is_null()) << refused.body.text();
        return;
    }
    const std::string path = said.substr(0, said.size() - (named.size() - cut));
    EXPECT_EQ(refused.body["raison"], Json::object({{"code", code}, {"args", Json::array({path})}}))
        << refused.body.text();
}

/// A container of one chunk of `size` bytes.
void write_container(const Path& folder, std::string_view name, size_t size = 10, uint8_t fill = 1) {
    must(create_folders(folder));
    must(marl::iostore::write_container_set(folder, name, "../../../", [&](marl::iostore::ContainerWriter& writer) {
        return writer.add_chunk({.id = 7, .type = marl::iostore::ChunkType::BulkData}, std::nullopt, Bytes(size, fill));
    }));
}

/// Stage "a" is built, and the registry lies ready where the puppet, as `brix`, would have written it.
struct InstallScene : TestApp {
    InstallScene() {
        build("a");
        write_container(folder / "speciales/.jeu/registre", registry);
    }

    void build(std::string_view id, size_t size = 10) const {
        write_container(folder / "speciales" / to_path(id) / "construit", speciale_container_name(id), size);
    }

    Path built(std::string_view id, std::string_view extension) const {
        return folder / "speciales" / to_path(id) / "construit" /
               to_path(speciale_container_name(id) + std::string(extension));
    }

    Path in_mods(std::string_view name) const { return *app.game.mods_dir / to_path(name); }
    InstallMarker marker() const { return read_install_marker(*app.game.mods_dir).value(); }

    std::string mods_listing() const {
        std::vector<std::string> names;
        for (const Path& file : must(list_folder(*app.game.mods_dir))) names.push_back(path_text(file.filename()));
        return join(names, " ");
    }

    static bool container_reads(const Path& utoc) {
        const auto container = marl::iostore::Container::open(utoc);
        if (!container) return false;
        const auto report = marl::iostore::check_chunks(*container);
        return report && report->errors.empty();
    }

    /// A file that can be neither replaced nor deleted, even by an administrator.
    void jam(std::string_view name) const {
        must(remove_file_if_present(in_mods(name)));
        must(create_folders(in_mods(name)));
    }
};

struct Install : testing::Test, InstallScene {};

TEST_F(Install, PlacesWholeStagesAndUninstallLeavesNoTrace) {
    build("b");
    must(remove_file(folder / "speciales/b/construit/brix_s_brixb_P.pak"));
    folder.write("speciales/a/speciale.json", R"({"nom":"A","epreuve":" Rallye du Col ","lieu":"Ailleurs"})");
    folder.write("speciales/a/route/route.json",
                 R"({"length":12350,"origin":{"lat":0,"lon":0},"center":[[0,0,0],[1,1,1]]})");

    uint64_t sizes = 0;
    uint64_t registry_size = 0;
    for (const auto extension : container_extensions) {
        sizes += must(file_info(built("a", extension))).size;
        registry_size += must(file_info(folder / format("speciales/.jeu/registre/{}{}", registry, extension))).size;
    }
    sizes += registry_size;
    EXPECT_EQ(post("jeu/installer").body, Json::object({{"speciales", 1}, {"copie", sizes}, {"journal", ""}}));
    Json entry = json(must(read_text_file(folder / "speciales/.jeu/speciales.json")))[0];
    EXPECT_EQ(marker().speciales[0], entry);
    entry.remove("date");
    EXPECT_EQ(entry.text(),
              R"({"id":"BrixA","nom":"A","km":12.4,"lieu":{"cle":"BrixLieuRallyeDuCol","nom":"Rallye du Col"},)"
              R"("menu":null,"speciale":"a"})");
    EXPECT_EQ(post("jeu/installer").body["copie"], registry_size) << "only the registry, which brix writes anew";
    const uint64_t stage_size = sizes - must(file_info(in_mods(registry + ".ucas"))).size -
                                must(file_info(in_mods(registry + ".pak"))).size -
                                must(file_info(in_mods(registry + ".utoc"))).size;
    EXPECT_EQ(get("jeu").body["conteneurs"][0],
              Json::object({{"nom", "brix_s_brixa_P"}, {"octets", stage_size}, {"notre", true}}));

    EXPECT_EQ(post("jeu/desinstaller").body["retires"], 6);
    EXPECT_FALSE(is_folder(*app.game.mods_dir));
}

TEST_F(Install, NeverTouchesAStrangersFile) {
    folder.write("Paks/~mods/brix_s_brixa_P.pak", "theirs");
    EXPECT_EQ(post("jeu/installer").outcome(), "409 pas-a-nous");
    EXPECT_EQ(post("jeu/desinstaller").body["retires"], 0);
    EXPECT_EQ(mods_listing(), "brix_s_brixa_P.pak");
    EXPECT_EQ(must(read_text_file(in_mods("brix_s_brixa_P.pak"))), "theirs");
}

TEST_F(Install, KilledBeforeItsFirstMarkerStoodLeavesNothingAfterAnUninstallOrAStart) {
    for (const bool start : {false, true}) {
        // As a first install killed while its marker was still under its temporary name leaves ~mods.
        folder.write("Paks/~mods/.brix-installe.json.tmp", R"({"cree":true,"fichiers":["brix_s_brixa_P.ucas"]})");
        folder.write("Paks/~mods/.brix-verrou", "");
        folder.write("Paks/~mods/theirs.pak", "theirs");
        if (start) {
            EXPECT_EQ(recover_mods_at_start(app.game.mods_dir, app.game.paks_dir), std::nullopt);
        } else {
            EXPECT_EQ(post("jeu/desinstaller").body["retires"], 0);
        }
        EXPECT_EQ(mods_listing(), "theirs.pak") << start;
    }
}

/// What the game's folders show of what was done in them: the entries of the Paks folder and of ~mods, and when each
/// folder last changed.
std::string game_folders_seen(const InstallScene& scene) {
    std::string seen;
    for (const Path& folder : {*scene.app.game.paks_dir, *scene.app.game.mods_dir}) {
        const auto info = link_info(folder);
        seen += format("{} {}:", path_text(folder.filename()), info ? info->modified_ns : -1);
        for (const Path& entry : list_folder(folder).value_or(std::vector<Path>())) {
            seen += " " + path_text(entry.filename());
        }
        seen += "\n";
    }
    return seen;
}

/// What the install refuses over the library is refused before it makes or locks anything in the game: the Paks
/// folder and ~mods are left as they were, to their times of change, whether ~mods stood or not.
TEST(InstallRefusedOverTheLibrary, ChangesNothingInTheGame) {
    const std::pair<std::string_view, std::function<void(InstallScene&)>> refusals[] = {
        {"409 document-illisible", [](InstallScene& scene) { scene.folder.write("speciales/a/speciale.json", "{"); }},
        {"409 document-illisible",
         [](InstallScene& scene) { scene.folder.write("speciales/a/construit/menu.json", R"({"km":"douze"})"); }},
        // Values that the registry's run refuses in the list of stages, after that list was written anew.
        {"409 document-illisible",
         [](InstallScene& scene) {
             scene.folder.write("speciales/a/construit/menu.json", R"({"depart":{"lat":"nord","lon":7.2,"z":410}})");
         }},
        {"409 document-illisible",
         [](InstallScene& scene) { scene.folder.write("speciales/a/construit/menu.json", R"({"km":-5})"); }},
        {"409 meme-conteneur", [](InstallScene& scene) { scene.build("a-"); }},
        {"409 rien-a-installer", [](InstallScene& scene) { must(remove_tree(scene.folder / "speciales/a")); }},
    };
    for (const bool mods_stood : {false, true}) {
        for (const auto& [outcome, damage] : refusals) {
            InstallScene scene;
            if (mods_stood) scene.folder.write("Paks/~mods/Autre_P.pak", "theirs");
            damage(scene);
            const std::string before = game_folders_seen(scene);
            // Changes within the clock's step would not show.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const Answer refused = scene.post("jeu/installer");
            EXPECT_EQ(refused.outcome(), outcome) << refused.body.text();
            EXPECT_EQ(game_folders_seen(scene), before) << outcome << ", ~mods stood: " << mods_stood;
        }
    }
}

/// A first install killed before its marker stood leaves the ~mods that it made holding only its lock file, and
/// perhaps its first marker under its temporary name. The next uninstall, of the app or of the uninstaller, the start,
/// and the next install, failed or whole, each take that ~mods away, or mark it as made by Stagewright.
TEST(KilledFirstInstall, LeavesAModsThatTheNextUninstallOrInstallTakesAway) {
    const std::pair<std::string_view, std::function<void(InstallScene&)>> nexts[] = {
        {"the app's uninstall",
         [](InstallScene& scene) { EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], 0); }},
        {"the uninstaller",
         [](InstallScene& scene) {
             const auto removed =
                 uninstall_from_game(*scene.app.game.mods_dir, scene.app.game.paks_dir, *scene.app.stage_library);
             EXPECT_EQ(removed.value_or(Json())["retires"], 0);
         }},
        {"the start",
         [](InstallScene& scene) {
             EXPECT_EQ(recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir), std::nullopt);
         }},
        {"a failed install",
         [](InstallScene& scene) {
             scene.app.brix_exe = program("absent");
             EXPECT_EQ(scene.post("jeu/installer").outcome(), "500 brix");
         }},
        {"an install, then an uninstall",
         [](InstallScene& scene) {
             EXPECT_EQ(scene.post("jeu/installer").outcome(), "200");
             EXPECT_TRUE(scene.marker().cree);
             EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], 6);
         }},
    };
    const std::vector<std::string> leftovers[] = {{std::string(mods_lock_name)},
                                                  {std::string(mods_lock_name), ".brix-installe.json.tmp"}};
    for (const auto& [next, run] : nexts) {
        for (const auto& left : leftovers) {
            InstallScene scene;
            for (const std::string& name : left) scene.folder.write("Paks/~mods/" + name, R"({"cree":true})");
            run(scene);
            EXPECT_FALSE(link_info(*scene.app.game.mods_dir)) << next << ", " << join(left, " ");
        }
    }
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
    EXPECT_FALSE(is_folder(*app.game.mods_dir));
}

TEST_F(Install, IsToldToThePageWhileItRuns) {
    EXPECT_EQ(get("jeu").body["installation"], false);
    {
        const auto lock = must(take_install_lock(""));
        EXPECT_EQ(get("jeu").body["installation"], true);
    }
    EXPECT_EQ(get("jeu").body["installation"], false);
    post("jeu/installer");
    EXPECT_EQ(get("jeu").body["installation"], false);
}

TEST_F(Install, ThatFailsMidwayClaimsItsFilesButNotItsSuccess) {
    app.game.game_build = "101";
    post("jeu/installer");
    build("b");
    app.game.game_build = "102";
    jam("brix_s_brixb_P.utoc.brix-tmp");
    EXPECT_EQ(post("jeu/installer").outcome(), "500 copie");
    EXPECT_FALSE(is_file(in_mods("brix_s_brixb_P.ucas"))) << "a stage is placed whole or not at all";
    EXPECT_EQ(marker().speciales.size(), 1U);
    EXPECT_EQ(marker().build, "101");

    post("jeu/desinstaller");
    EXPECT_EQ(mods_listing(), "brix_s_brixb_P.utoc.brix-tmp");
}

TEST_F(Install, KeepsTheLastWholeStageWhenACopyFails) {
    post("jeu/installer");
    const Bytes placed = must(read_file(in_mods("brix_s_brixa_P.ucas")));
    build("a", 5000);
    jam("brix_s_brixa_P.utoc.brix-tmp");
    EXPECT_EQ(post("jeu/installer").outcome(), "500 copie");
    EXPECT_EQ(must(read_file(in_mods("brix_s_brixa_P.ucas"))), placed);
    EXPECT_TRUE(container_reads(in_mods("brix_s_brixa_P.utoc")));
    EXPECT_EQ(mods_listing(),
              format(".brix-installe.json .brix-verrou brix_s_brixa_P.pak brix_s_brixa_P.ucas brix_s_brixa_P.utoc "
                     "brix_s_brixa_P.utoc.brix-tmp {0}.pak {0}.ucas {0}.utoc",
                     registry));
}

TEST_F(Install, RefusesAContainerThatDoesNotReadAndNamesIt) {
    for (const auto extension : container_extensions) {
        folder.write(path_text(built("a", extension)), std::string(1000, '\x5a'));
    }
    const Answer refused = post("jeu/installer");
    EXPECT_EQ(refused.outcome(), "500 conteneur");
    EXPECT_EQ(refused.body["args"][0], "brix_s_brixa_P.utoc");
    EXPECT_FALSE(is_folder(*app.game.mods_dir));

    build("a");
    post("jeu/installer");
    must(write_file(folder / format("speciales/.jeu/registre/{}.ucas", registry), "damaged"));
    EXPECT_EQ(post("jeu/installer").body["args"][0], registry + ".utoc");
    EXPECT_TRUE(container_reads(in_mods(registry + ".utoc"))) << "the placed registry stays";
}

TEST_F(Install, RepairsADamagedCopyOfTheSameSize) {
    post("jeu/installer");
    // In the data of the chunk, and in the middle of the table, where only a comparison sees it.
    for (const auto& [extension, at] : {std::pair(".ucas", 0.0), std::pair(".utoc", 0.5)}) {
        const Path copy = in_mods(format("brix_s_brixa_P{}", extension));
        Bytes bytes = must(read_file(copy));
        const auto first = static_cast<size_t>(at * static_cast<double>(bytes.size()));
        for (size_t i = first; i < first + 4; ++i) bytes[i] ^= 0xff;
        must(write_file(copy, bytes));
        EXPECT_NE(post("jeu/installer").body["copie"], 0) << extension;
        EXPECT_EQ(must(read_file(copy)), must(read_file(built("a", extension)))) << extension;
    }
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
    EXPECT_EQ(refresh_after_game_update(app), std::nullopt);
    app.game.game_build = "103";
    EXPECT_EQ(refresh_after_game_update(app), "jeu mis à jour (102 → 103) : registre refait");

    app.game.game_build = "104";
    must(remove_tree(folder / "speciales/a"));
    EXPECT_EQ(refresh_after_game_update(app),
              "jeu mis à jour (103 → 104) : registre retiré, à refaire (aucune spéciale construite à installer)");
    EXPECT_EQ(mods_listing(),
              ".brix-installe.json .brix-verrou brix_s_brixa_P.pak brix_s_brixa_P.ucas brix_s_brixa_P.utoc");
    EXPECT_EQ(refresh_after_game_update(app), std::nullopt);
}

TEST_F(Install, RedoneInVainDisownsOnlyWhatIsGone) {
    post("jeu/installer");
    build("b");
    app.game.game_build = "103";
    jam(registry + ".pak");
    ASSERT_TRUE(refresh_after_game_update(app).value().contains("registre retiré"));
    EXPECT_FALSE(link_info(in_mods("brix_s_brixb_P.utoc")));
    EXPECT_FALSE(marker().claims("brix_s_brixb_P.utoc")) << "what never came is no longer claimed";
    EXPECT_TRUE(marker().claims(registry + ".pak"));
    EXPECT_FALSE(marker().claims(registry + ".utoc"));
    EXPECT_EQ(marker().build, "102");
}

/// A re-install after a game update that fails takes the registry out, and its line says so only when it did: cut at
/// each point of the withdrawal, or kept from it by another install, the line says that the registry stands.
TEST(RedoneInVain, TellsWhetherTheRegistryWasWithdrawn) {
    constexpr std::string_view update = "jeu mis à jour (102 → 103) : ";
    constexpr std::string_view not_built = "aucune spéciale construite à installer";
    const auto registry_stands = [](const InstallScene& scene) {
        return std::ranges::any_of(container_extensions, [&](std::string_view extension) {
            return link_info(scene.in_mods(registry + std::string(extension))).has_value();
        });
    };
    const auto prepare = [&](InstallScene& scene) {
        EXPECT_EQ(scene.post("jeu/installer").status, 200);
        must(remove_tree(scene.folder / "speciales/a"));
        scene.app.game.game_build = "103";
    };
    size_t tried = 0;
    for (const bool and_after : {false, true}) {
        for (uint64_t point = 1;; ++point) {
            InstallScene scene;
            prepare(scene);
            arm_file_faults({.fail_at = point, .and_after = and_after});
            const std::string said = refresh_after_game_update(scene.app).value_or("");
            const uint64_t counted = file_operations_counted();
            disarm_file_faults();
            const std::string name = format("{}{}", point, and_after ? "+" : "");
            const bool withdrawn = said == format("{}registre retiré, à refaire ({})", update, not_built);
            EXPECT_EQ(withdrawn, !registry_stands(scene)) << name << " " << said;
            if (!withdrawn) {
                EXPECT_TRUE(
                    said.starts_with(format("{}registre à refaire ({}) ; retrait impossible : ", update, not_built)))
                    << name << " " << said;
            }
            if (point > counted) break;
            ++tried;
        }
    }
    EXPECT_GT(tried, 3U);

    InstallScene scene;
    prepare(scene);
    const Folder mods = must(Folder::open(*scene.app.game.mods_dir));
    const File held = must(lock_mods(mods, ""));
    // The install refuses over the library before it touches ~mods; the withdrawal then meets that lock.
    EXPECT_EQ(refresh_after_game_update(scene.app).value_or(""),
              format("{}registre à refaire ({}) ; retrait impossible : installation en cours", update, not_built));
    EXPECT_TRUE(registry_stands(scene));
}

#ifndef _WIN32  // Wine's links and pipes are its host's, which it follows as plain files
/// Something in the library that the install will not read, where a stage stood whole at the last install: the install
/// is refused and names it, and ~mods keeps that stage as it was; so does the start after a game update, which takes
/// out only the registry made for the earlier game.
TEST(UnreadableStage, RefusesTheInstallNamingItAndLeavesTheStageInTheGame) {
    const auto moved_and_linked = [](const Path& path, const Path& elsewhere) {
        must(rename_file(path, elsewhere));
        std::filesystem::create_symlink(elsewhere, path);
    };
    struct Case {
        std::string_view named;
        std::string_view reason;
        std::function<void(const InstallScene&)> apply;
        // The stage's own folders, a link or no folder, wait for the user, as every request on the stage says.
        std::string_view outcome = "409 bibliotheque";
    };
    const Case cases[] = {
        {"speciales/a/construit : un lien, pas un dossier", "lien-dossier",
         [&](const InstallScene& scene) {
             moved_and_linked(scene.folder / "speciales/a/construit", scene.folder / "elsewhere");
         }},
        {"speciales/a : un lien, pas un dossier", "lien-dossier",
         [&](const InstallScene& scene) {
             moved_and_linked(scene.folder / "speciales/a", scene.folder / "elsewhere");
         }},
        {"speciales/a : un lien, pas un dossier", "lien-dossier",
         [&](const InstallScene& scene) {
             // A drive that is not there.
             moved_and_linked(scene.folder / "speciales/a", scene.folder / "elsewhere");
             must(rename_file(scene.folder / "elsewhere", scene.folder / "gone"));
         }},
        {"speciales/a/route : un lien, pas un dossier", "lien-dossier",
         [&](const InstallScene& scene) {
             moved_and_linked(scene.folder / "speciales/a/route", scene.folder / "elsewhere");
         }},
        {"speciales/a/construit : pas un dossier", "pas-dossier",
         [&](const InstallScene& scene) {
             must(remove_tree(scene.folder / "speciales/a/construit"));
             ASSERT_EQ(::mkfifo((scene.folder / "speciales/a/construit").c_str(), 0600), 0);
         }},
        {"speciales/a/construit : pas un dossier", "pas-dossier",
         [&](const InstallScene& scene) {
             must(remove_tree(scene.folder / "speciales/a/construit"));
             scene.folder.write("speciales/a/construit", "");
         }},
        {"speciales/a/route : pas un dossier", "pas-dossier",
         [&](const InstallScene& scene) {
             must(remove_tree(scene.folder / "speciales/a/route"));
             scene.folder.write("speciales/a/route", "");
         }},
        // So do the files of its build.
        {"brix_s_brixa_P.pak : un lien, pas un fichier ordinaire", "lien-fichier",
         [&](const InstallScene& scene) { moved_and_linked(scene.built("a", ".pak"), scene.folder / "elsewhere"); }},
        {"brix_s_brixa_P.ucas : pas un fichier ordinaire", "pas-fichier",
         [&](const InstallScene& scene) {
             must(remove_file(scene.built("a", ".ucas")));
             ASSERT_EQ(::mkfifo(scene.built("a", ".ucas").c_str(), 0600), 0);
         }},
        {"brix_s_brixa_P.utoc : pas un fichier ordinaire", "pas-fichier",
         [&](const InstallScene& scene) {
             must(remove_file(scene.built("a", ".utoc")));
             must(create_folders(scene.built("a", ".utoc") / "x"));
         }},
    };
    for (const auto& [named, reason, apply, outcome] : cases) {
        InstallScene scene;
        scene.build("b");
        scene.folder.write("speciales/a/route/route.json",
                           R"({"length":1000,"origin":{"lat":0,"lon":0},"center":[[0,0,0],[1,1,1]]})");
        ASSERT_EQ(scene.post("jeu/installer").body["speciales"], 2) << named;
        const std::string listing = scene.mods_listing();
        const Path marker_file = *scene.app.game.mods_dir / to_path(install_marker_name);
        const std::string marker = must(read_text_file(marker_file));

        apply(scene);
        const auto library = folder_tree(scene.folder / "speciales");
        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), outcome) << named;
        expect_library_refusal(refused, scene.folder.path(), named, reason);
        EXPECT_EQ(scene.mods_listing(), listing) << named;
        EXPECT_EQ(must(read_text_file(marker_file)), marker) << named;
        EXPECT_EQ(folder_tree(scene.folder / "speciales"), library) << named;

        scene.app.game.game_build = "103";
        const std::string redone = refresh_after_game_update(scene.app).value_or("");
        EXPECT_TRUE(redone.contains("registre retiré") && redone.contains(named)) << redone;
        EXPECT_TRUE(InstallScene::container_reads(scene.in_mods(speciale_container_name("a") + ".utoc"))) << named;
        for (const auto extension : container_extensions) {
            const std::string name = speciale_container_name("a") + std::string(extension);
            EXPECT_TRUE(scene.marker().claims(name)) << named << " " << name;
        }
    }
}
#endif

#ifndef _WIN32
/// The install's own folders in the library, where it writes the list of stages and has the registry written: one that
/// is a link, wherever it leads, or no folder refuses the install, named, before anything is written there or in ~mods.
TEST(LibraryWorkFolders, RefuseTheInstallWhenALinkOrNoFolderStandsThere) {
    const auto linked_to = [](const Path& path, const Path& elsewhere) {
        must(rename_file(path, elsewhere));
        std::filesystem::create_symlink(elsewhere, path);
    };
    struct Case {
        std::string_view named;
        std::function<void(const InstallScene&)> apply;
        std::string_view reason;
        std::string_view outcome = "500 bibliotheque";
    };
    const Case cases[] = {
        {"speciales/.jeu : un lien, pas un dossier",
         [&](const InstallScene& scene) { linked_to(scene.folder / "speciales/.jeu", scene.folder / "elsewhere"); },
         "lien-dossier"},
        {"speciales/.jeu/registre : un lien, pas un dossier",
         [&](const InstallScene& scene) {
             linked_to(scene.folder / "speciales/.jeu/registre", scene.folder / "elsewhere");
         },
         "lien-dossier"},
        {"speciales/.jeu : un lien, pas un dossier",
         [&](const InstallScene& scene) {
             must(remove_tree(scene.folder / "speciales/.jeu"));
             must(create_folders(scene.folder / "elsewhere"));
             std::filesystem::create_symlink(scene.folder / "elsewhere", scene.folder / "speciales/.jeu");
         },
         "lien-dossier"},
        {"speciales/.jeu : pas un dossier",
         [&](const InstallScene& scene) {
             must(remove_tree(scene.folder / "speciales/.jeu"));
             scene.folder.write("speciales/.jeu", "");
         },
         "pas-dossier"},
        {"speciales/.jeu/registre : pas un dossier",
         [&](const InstallScene& scene) {
             must(remove_tree(scene.folder / "speciales/.jeu/registre"));
             ASSERT_EQ(::mkfifo((scene.folder / "speciales/.jeu/registre").c_str(), 0600), 0);
         },
         "pas-dossier"},
        // A folder at the list of stages, or at its temporary file, is said in our words as well.
        {"speciales/.jeu/speciales.json : un dossier, pas un fichier",
         [&](const InstallScene& scene) {
             must(remove_file(scene.folder / "speciales/.jeu/speciales.json"));
             must(create_folders(scene.folder / "speciales/.jeu/speciales.json/x"));
         },
         "", "500 ecriture"},
        {"speciales/.jeu/speciales.json.tmp : un dossier, pas un fichier",
         [&](const InstallScene& scene) { must(create_folders(scene.folder / "speciales/.jeu/speciales.json.tmp/x")); },
         "", "500 ecriture"},
    };
    const auto listing = [](const Path& folder) {
        std::vector<std::string> names;
        for (const Path& file : list_folder(folder).value_or(std::vector<Path>())) {
            names.push_back(path_text(file.filename()));
        }
        return join(names, " ");
    };
    for (const auto& [named, apply, reason, outcome] : cases) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").body["speciales"], 1) << named;
        const std::string in_mods = scene.mods_listing();
        const Path marker_file = *scene.app.game.mods_dir / to_path(install_marker_name);
        const std::string marker = must(read_text_file(marker_file));

        apply(scene);
        const std::string elsewhere = listing(scene.folder / "elsewhere");
        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), outcome) << named;
        EXPECT_TRUE(refused.body["erreur"].as_string().value_or("").contains(named)) << refused.body.text();
        if (!reason.empty()) expect_library_refusal(refused, scene.folder.path(), named, reason);
        EXPECT_EQ(listing(scene.folder / "elsewhere"), elsewhere) << named;
        EXPECT_EQ(scene.mods_listing(), in_mods) << named;
        EXPECT_EQ(must(read_text_file(marker_file)), marker) << named;
    }
}
#endif

#ifndef _WIN32
/// The registry's folder swapped for a link while `brix registry` runs, after the install's check: what `brix` wrote
/// lies behind the link, so the install fails, naming the link, and ~mods keeps the earlier install.
TEST(LibraryWorkFolders, RefuseTheInstallWhenTheRegistryFolderIsSwappedDuringItsRun) {
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").body["speciales"], 1);
    const std::string in_mods = scene.mods_listing();
    const Path registre = scene.folder / "speciales/.jeu/registre";
    // As `brix registry` ($3 is its output folder), which writes its registry anew there once another program has put a
    // link at the folder's name.
    const Path brix = scene.folder.write(
        "brix-swapped", format("#!/bin/sh\n"
                               "mv '{0}' '{0}.moved' && mkdir -p '{0}.elsewhere' && ln -s '{0}.elsewhere' '{0}' &&\n"
                               "for f in \"$3\"/*; do cp \"$f\" \"$f.new\" && mv \"$f.new\" \"$f\"; done\n",
                               path_text(registre)));
    std::filesystem::permissions(brix, std::filesystem::perms::owner_all);
    scene.app.brix_exe = brix;

    const Answer refused = scene.post("jeu/installer");
    EXPECT_EQ(refused.outcome(), "500 bibliotheque");
    EXPECT_TRUE(
        refused.body["erreur"].as_string().value_or("").contains(path_text(registre) + " : un lien, pas un dossier"))
        << refused.body.text();
    EXPECT_EQ(scene.mods_listing(), in_mods);
    EXPECT_TRUE(must(list_folder(with_suffix(registre, ".elsewhere"))).empty());
}

/// A registry written by the folder's name while a link stood there, the folder put back before `brix registry` ends,
/// so that its name shows the folder held; or a `brix registry` that ends well and writes nothing: the registry that
/// the folder holds is not one of this run.
TEST(LibraryWorkFolders, RefuseTheInstallWhenTheRegistryFolderGotNoNewRegistry) {
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").body["speciales"], 1);
    const std::string in_mods = scene.mods_listing();
    const Path registre = scene.folder / "speciales/.jeu/registre";
    const Path brix =
        scene.folder.write("brix-swapped-and-back",
                           format("#!/bin/sh\n"
                                  "mv '{0}' '{0}.moved' && mkdir -p '{0}.elsewhere' && ln -s '{0}.elsewhere' '{0}' &&\n"
                                  "cp '{0}.moved'/* '{0}'/ && rm '{0}' && mv '{0}.moved' '{0}'\n",
                                  path_text(registre)));
    std::filesystem::permissions(brix, std::filesystem::perms::owner_all);

    for (const Path& program : {brix, to_path("/bin/true")}) {
        scene.app.brix_exe = program;
        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "500 bibliotheque") << refused.body.text();
        EXPECT_EQ(refused.body["args"][0], path_text(registre) + " : déplacé pendant le travail");
        EXPECT_EQ(scene.mods_listing(), in_mods);
    }
    EXPECT_TRUE(is_file(with_suffix(registre, ".elsewhere") / to_path(registry + ".utoc")));
}
#endif

#ifndef _WIN32
/// ~mods swapped while `brix registry` runs, for a link to another folder or a mount: `brix` merged the containers of
/// the folder held, but the install's checks were of the folder at the name, so the install fails, naming ~mods.
TEST(LibraryWorkFolders, RefuseTheInstallWhenModsIsSwappedDuringTheRegistryRun) {
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").body["speciales"], 1);
    const Path mods = *scene.app.game.mods_dir;
    const std::string in_mods = scene.mods_listing();
    // As `brix registry` while another program swaps ~mods.
    const Path brix = scene.folder.write(
        "brix-swapping",
        format("#!/bin/sh\nmv '{0}' '{0}.moved' && mkdir -p '{0}.elsewhere' && ln -s '{0}.elsewhere' '{0}'\n",
               path_text(mods)));
    std::filesystem::permissions(brix, std::filesystem::perms::owner_all);
    scene.app.brix_exe = brix;

    const Answer refused = scene.post("jeu/installer");
    EXPECT_EQ(refused.outcome(), "500 registre");
    EXPECT_EQ(refused.body["erreur"], format("registre : {} : déplacé pendant le travail", path_text(mods)));
    must(remove_file(mods));
    must(rename_file(with_suffix(mods, ".moved"), mods));
    EXPECT_EQ(scene.mods_listing(), in_mods);
    EXPECT_TRUE(must(list_folder(with_suffix(mods, ".elsewhere"))).empty());
}
#endif

/// A stage that is no longer built, its build folder or its container gone, leaves the game at the next install.
TEST_F(Install, TakesOutAStageNoLongerBuilt) {
    for (const std::string_view removed : {"speciales/b/construit", "speciales/b/construit/brix_s_brixb_P.utoc"}) {
        build("b");
        ASSERT_EQ(post("jeu/installer").body["speciales"], 2) << removed;
        must(remove_tree(folder / removed));
        EXPECT_EQ(post("jeu/installer").body["speciales"], 1) << removed;
        EXPECT_FALSE(link_info(in_mods("brix_s_brixb_P.utoc"))) << removed;
        EXPECT_FALSE(link_info(in_mods("brix_s_brixb_P.ucas"))) << removed;
    }
}

/// Stage ids that the game-side id folds together (case, runs of "-", a trailing "-", the cut at 48 bytes) give one
/// container name, which ~mods holds once: the install refuses, naming both, rather than place one over the other.
TEST(StagesOfOneContainer, RefuseTheInstallNamingBothAndLeaveTheGameAsItWas) {
    const std::string cut(44, 'a');
    const std::pair<std::string, std::string> pairs[] = {
        {"col-de", "colde"}, {"a--b", "a-b"}, {"x", "x-"}, {cut + "bbbb", cut + "cccc"}};
    for (const auto& [first, second] : pairs) {
        const std::string named = first + " " + second;
        InstallScene scene;
        ASSERT_EQ(speciale_container_name(first), speciale_container_name(second)) << named;
        scene.build(first);
        scene.build(second);
        const auto refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "409 meme-conteneur") << named;
        EXPECT_EQ(refused.body["args"],
                  Json::array_of(std::vector<std::string>{first, second, speciale_container_name(first)}))
            << named;
        EXPECT_FALSE(link_info(*scene.app.game.mods_dir)) << named;
        EXPECT_FALSE(link_info(scene.folder / "speciales/.jeu/speciales.json")) << named;

        // Once one of them is no longer built, the other goes into the game alone.
        must(remove_tree(scene.folder / "speciales" / to_path(second) / "construit"));
        EXPECT_EQ(scene.post("jeu/installer").body["speciales"], 2) << named;
        EXPECT_EQ(scene.marker().speciales[1]["speciale"], first) << named;
    }
}

#ifndef _WIN32
/// Build folders whose lock files are one file under two names, as a copy by links leaves them, are each taken once;
/// a program that holds that file as it stands keeps the install out of both.
TEST_F(Install, TakesBuildFoldersThatShareOneLockFile) {
    build("b");
    const Path a_lock = folder / "speciales/a/construit" / to_path(brix_lock_name);
    const Path b_lock = folder / "speciales/b/construit" / to_path(brix_lock_name);
    const auto share = [&] {
        must(remove_file_if_present(b_lock));
        folder.write("speciales/a/construit/.brix-verrou", "");
        std::filesystem::create_hard_link(a_lock, b_lock);
    };
    share();
    EXPECT_EQ(post("jeu/installer").body["speciales"], 2);

    // Where no lock file of its own can be put in its place, the shared one is held once.
    share();
    for (const Path& lock : {a_lock, b_lock}) must(create_folders(with_suffix(lock, ".tmp") / "x"));
    EXPECT_EQ(post("jeu/installer").body["speciales"], 2);
    EXPECT_EQ(must(link_info(a_lock)).names, 2U);

    File other = must(File::open(b_lock));
    ASSERT_TRUE(must(other.try_lock()));
    EXPECT_EQ(post("jeu/installer").outcome(), "409 travail-en-cours");
}
#endif

TEST_F(Install, GoesOnlyIntoAModsFolderInPaksOrOutsideTheGame) {
    // An installed game's folders: Content/Paks beside Binaries.
    const Path game = folder / "Jeu";
    const Path paks = game / "Content/Paks";
    folder.write("Jeu/Content/Paks/global.utoc", "");
    must(create_folders(game / "Binaries/Win64"));
    app.game.paks_dir = paks;
    const auto names_in = [](const Path& where) {
        std::vector<std::string> names;
        for (const Path& file : list_folder(where).value_or(std::vector<Path>())) names.push_back(path_text(file));
        return names;
    };
    const std::pair<Path, std::string_view> cases[] = {
        {paks, "409 mods-est-paks"},
        {game / "Content", "409 mods-dans-le-jeu"},
        {game / "Binaries/Win64", "409 mods-dans-le-jeu"},
        {game, "409 mods-dans-le-jeu"},
        {paks / "~mods", "200"},
        {folder / "ailleurs/~mods", "200"},
        {paks / "~mods/sous", "200"},
    };
    for (const auto& [mods, outcome] : cases) {
        const bool allowed = outcome == "200";
        app.game.mods_dir = mods;
        const auto before = names_in(mods);
        const Answer installed = post("jeu/installer");
        EXPECT_EQ(installed.outcome(), outcome) << path_text(mods);
        if (mods == paks) {
            // Words that are true of Paks itself, in the form of the others.
            EXPECT_EQ(installed.body["erreur"],
                      path_text(paks) + " est le dossier Paks du jeu : ~mods se met dans Paks ou hors du jeu");
        }
        if (allowed) {
            EXPECT_EQ(post("jeu/desinstaller").body["retires"], 6) << path_text(mods);
        } else {
            EXPECT_EQ(names_in(mods), before) << path_text(mods);
        }
    }
    if (on_windows) return;  // where making a link takes a right that tests do not have
    for (const Path& target : {paks, game / "Content"}) {
        must(remove_tree(paks / "~mods"));
        std::filesystem::create_directory_symlink(target, paks / "~mods");
        app.game.mods_dir = paks / "~mods";
        const auto before = names_in(target);
        EXPECT_EQ(post("jeu/installer").outcome(), target == paks ? "409 mods-est-paks" : "409 mods-dans-le-jeu")
            << path_text(target);
        EXPECT_EQ(names_in(target), before) << path_text(target);
    }
}

TEST_F(Install, RefusesAPakThatIsNotTheEmptyOneOfItsContainer) {
    must(write_file(built("a", ".pak"), std::string(400, '\x5a')));
    const Answer refused = post("jeu/installer");
    EXPECT_EQ(refused.outcome(), "500 conteneur");
    EXPECT_TRUE(refused.body["erreur"].as_string().value_or("").contains("brix_s_brixa_P.pak")) << refused.body.text();
    EXPECT_FALSE(is_folder(*app.game.mods_dir));
}

/// The status calls installed only a stage whose container stands whole in ~mods, as a cleared journal or a hand may
/// leave its data without its table of contents, or cut or grow one of its files; the registry likewise.
TEST_F(Install, CallsInstalledOnlyAStageWhoseContainerStandsWhole) {
    ASSERT_EQ(post("jeu/installer").outcome(), "200");
    const Path aside = folder / "aside";
    const std::pair<std::string, std::function<void(const Path&)>> damages[] = {
        {"missing", [&](const Path&) {}},
        {"cut",
         [&](const Path& file) {
             const std::string bytes = must(read_text_file(aside));
             must(write_file(file, bytes.substr(0, bytes.size() / 2)));
         }},
        {"grown",
         [&](const Path& file) { must(write_file(file, must(read_text_file(aside)) + std::string(1, '\0'))); }},
        {"folder", [&](const Path& file) { must(create_folders(file / "x")); }},
        // Of the same size: only the table of contents, which the status reads, shows it.
        {"zeroed",
         [&](const Path& file) {
             std::string bytes = must(read_text_file(aside));
             if (file.extension() == ".utoc") bytes.replace(0, 16, 16, '\0');
             must(write_file(file, bytes));
         }},
        {"a byte changed",
         [&](const Path& file) {
             std::string bytes = must(read_text_file(aside));
             if (file.extension() == ".utoc") bytes.back() ^= 1;
             must(write_file(file, bytes));
         }},
        {"link",
         [&](const Path& file) {
             if (!on_windows) std::filesystem::create_symlink(aside, file);
         }},
    };
    for (const std::string_view container : {"brix_s_brixa_P", "zz_brix_registry_9999_P"}) {
        for (const auto extension : container_extensions) {
            for (const auto& [damage, apply] : damages) {
                const std::string name = format("{}{} {}", container, extension, damage);
                const Path file = in_mods(std::string(container) + std::string(extension));
                must(rename_file(file, aside));
                apply(file);
                const Json installed = get("jeu").body["installe"];
                const bool whole = (damage == "zeroed" || damage == "a byte changed") && extension != ".utoc";
                const bool stage = container.starts_with("brix_s_") && !whole;
                const bool registry = !container.starts_with("brix_s_") && !whole;
                EXPECT_EQ(installed["speciales"].size(), stage ? 0 : 1) << name;
                EXPECT_EQ(installed["registre"], !registry) << name;
                must(remove_tree(file));
                must(rename_file(aside, file));
            }
        }
    }
    const Json installed = get("jeu").body["installe"];
    EXPECT_EQ(installed["speciales"][0]["speciale"], "a");
    EXPECT_EQ(installed["registre"], true);
}

/// A marker that lists two stages on one container, as an install that did not refuse them left it, names neither
/// installed: ~mods holds the container of one of them only, and nothing tells which.
TEST_F(Install, CallsInstalledNoStageThatSharesItsContainer) {
    build("col-de");
    ASSERT_EQ(post("jeu/installer").outcome(), "200");
    InstallMarker marker = this->marker();
    Json entry = marker.speciales[1];
    entry.set("id", "BrixColde");
    entry.set("speciale", "colde");
    marker.speciales.push(entry);
    must(write_install_marker(*app.game.mods_dir, marker));

    const Json installed = get("jeu").body["installe"]["speciales"];
    ASSERT_EQ(installed.size(), 1) << installed.text();
    EXPECT_EQ(installed[0]["speciale"], "a");
}

/// A journal in ~mods that no switch wrote is not acted on: the start or the install that meets it takes it away with
/// our temporary files, says so once by its name, and ~mods stays as the install left it.
TEST_F(Install, ClearsAJournalThatNoSwitchWroteAndSaysSoOnce) {
    ASSERT_EQ(post("jeu/installer").outcome(), "200");
    const std::string installed = mods_listing();
    const Path journal = in_mods(".brix-installe.json.bascule");
    const std::string said = format("bascule invalide : {} : ", path_text(journal));
    const std::pair<std::function<void()>, std::string> plants[] = {
        {[&] { must(write_file(journal, "\x89garbage")); }, "invalid"},
        // The table of contents alone taken away would leave the stage's data claimed and installed without it.
        {[&] {
             must(write_file(journal, R"({"format": "brix-bascule/1", "poser": [], "oter": ["brix_s_brixa_P.utoc"]})"));
         },
         "une partie du jeu seulement ôtée"},
        {[&] { must(create_folders(journal)); }, "pas un fichier ordinaire"},
    };
    for (const bool start : {true, false}) {
        for (const auto& [plant, why] : plants) {
            plant();
            folder.write("Paks/~mods/brix_s_brixa_P.ucas.brix-tmp", "left");
            const std::string refusal =
                start ? recover_mods_at_start(app.game.mods_dir, app.game.paks_dir).value_or(std::string())
                      : std::string(post("jeu/installer").body["erreur"].as_string().value_or(""));
            EXPECT_TRUE(refusal.contains(said) && refusal.contains(why) && refusal.ends_with(" : relance")) << refusal;
            EXPECT_EQ(mods_listing(), installed) << why;
            EXPECT_TRUE(container_reads(in_mods("brix_s_brixa_P.utoc"))) << why;
        }
    }
    EXPECT_EQ(post("jeu/installer").outcome(), "200");
    EXPECT_EQ(mods_listing(), installed);
}

TEST(DamagedMarker, IsNamedAndItsWayOutRemovesOnlyWhatIsOurs) {
    for (const bool cut : {true, false}) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
        const Path marker = scene.in_mods(install_marker_name);
        const std::string text = must(read_text_file(marker));
        // Cut short, the marker still names its files; a marker that names nothing leaves the copies of what the
        // library built, which a new build of the stage no longer is.
        if (cut) scene.build("a", 5000);
        must(write_file(marker, cut ? text.substr(0, text.size() / 2) : std::string("[1,2]")));
        scene.folder.write("Paks/~mods/theirs.pak", "theirs");

        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "409 liste-abimee") << cut;
        EXPECT_EQ(refused.body["args"][0], path_text(marker)) << cut;
        const Json game = scene.get("jeu").body;
        EXPECT_TRUE(game["installe"].is_null()) << cut;
        EXPECT_EQ(game["alerte"]["code"], "liste-abimee") << cut;

        EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], 6) << cut;
        EXPECT_EQ(scene.mods_listing(), "theirs.pak") << cut;
        EXPECT_EQ(must(read_text_file(scene.in_mods("theirs.pak"))), "theirs") << cut;
        EXPECT_EQ(scene.post("jeu/installer").outcome(), "200") << cut;
    }
}

/// A marker that does not parse is said to be so in our words, after its path, as the library's documents are, with the
/// reason's code for the page: in the install's refusal and in the game's alert alike.
TEST(DamagedMarker, ThatDoesNotParseIsToldInOurWords) {
    struct Case {
        std::string_view what;
        std::string text;
        std::string words;
        Json raison;
    };
    const Case cases[] = {
        {"cut short", R"({"fichiers":["brix_s_brixa_P.utoc",)", "JSON invalide ligne 1, colonne 35",
         json(R"({"code":"json-invalide","args":["1","35"]})")},
        {"a stray comma", "{\"cree\":true,\n\"fichiers\":[,]}", "JSON invalide ligne 2, colonne 13",
         json(R"({"code":"json-invalide","args":["2","13"]})")},
        {"no JSON", "fichiers", "JSON invalide ligne 1, colonne 2",
         json(R"({"code":"json-invalide","args":["1","2"]})")},
        {"empty", " \n", "vide", json(R"({"code":"vide","args":[]})")},
    };
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
    const Path marker = scene.in_mods(install_marker_name);
    const std::string good = must(read_text_file(marker));
    for (const Case& each : cases) {
        must(write_file(marker, each.text));
        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "409 liste-abimee") << each.what;
        EXPECT_EQ(refused.body["erreur"],
                  format("{} est abîmé ({}) : désinstalle pour retirer ce qu'il nomme encore, puis installe",
                         path_text(marker), each.words))
            << each.what;
        EXPECT_EQ(refused.body["args"], Json::array({path_text(marker), each.words})) << each.what;
        EXPECT_EQ(refused.body["raison"], each.raison) << each.what;
        const Json alert = scene.get("jeu").body["alerte"];
        EXPECT_EQ(alert["args"], refused.body["args"]) << each.what;
        EXPECT_EQ(alert["raison"], each.raison) << each.what;
    }
    must(write_file(marker, good));
    EXPECT_EQ(scene.post("jeu/installer").outcome(), "200");
}

TEST(DamagedMarker, IsNeverWrittenOverByAnInstall) {
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
    const Path marker = scene.in_mods(install_marker_name);
    const std::string good = must(read_text_file(marker));
    const std::pair<std::string_view, std::string> damaged[] = {
        {"a stray comma", replace_all(good, ",", ",,")},   {"empty", ""},
        {"binary", std::string("\x00\xff\xfe\x01", 4)},    {"wrong types", R"({"fichiers":"brix_s_brixa_P.utoc"})"},
        {"a name that is no text", R"({"fichiers":[5]})"},
    };
    for (const auto& [what, text] : damaged) {
        must(write_file(marker, text));
        EXPECT_EQ(scene.post("jeu/installer").outcome(), "409 liste-abimee") << what;
        EXPECT_EQ(scene.get("jeu").body["alerte"]["code"], "liste-abimee") << what;
        EXPECT_EQ(must(read_text_file(marker)), text) << what;
    }
    must(write_file(marker, good));
    EXPECT_EQ(scene.post("jeu/installer").outcome(), "200");
}

/// The marker cut just after the name `last` of its list: the names before it are still read whole.
void cut_marker_after(const InstallScene& scene, std::string_view last) {
    const Path marker = scene.in_mods(install_marker_name);
    const std::string text = must(read_text_file(marker));
    const size_t at = text.find(format("\"{}\"", last));
    ASSERT_NE(at, std::string::npos) << last;
    must(write_file(marker, text.substr(0, at + last.size() + 3)));
}

/// What a damaged marker shows as ours goes, and the marker with it; a file named as only ours are that nothing shows
/// as ours stays, named in the answer, so that the user can go on while it stands. Another's are never touched.
TEST(DamagedMarker, PartlyKnownRemovesWhatIsKnownAndNamesWhatItLeaves) {
    struct Case {
        std::string name;
        std::vector<std::string> built;         ///< stages installed
        std::vector<std::string> rebuilt;       ///< since then, so that ~mods no longer holds copies of their builds
        std::string last;                       ///< the last name that the cut marker still reads
        std::vector<std::string> left;          ///< the files that the uninstall leaves, named
        std::vector<std::string> planted = {};  ///< another mod's, named as ours are
    };
    const Case cases[] = {
        // The rest of a container of which the marker names a file was placed with it.
        {"a container's other files", {"a"}, {"a"}, "brix_s_brixa_P.ucas", {}},
        {"a container and the library's copies", {"a", "b"}, {"a"}, "brix_s_brixa_P.ucas", {}},
        // The old build of b is ours, or another's of the same name: nothing tells.
        {"a container that nothing names",
         {"a", "b"},
         {"b"},
         "brix_s_brixa_P.pak",
         {"brix_s_brixb_P.pak", "brix_s_brixb_P.ucas", "brix_s_brixb_P.utoc"}},
        {"another mod's look-alike",
         {"a"},
         {},
         "brix_s_brixa_P.ucas",
         {"brix_s_brixautre_P.pak", "brix_s_brixautre_P.ucas", "brix_s_brixautre_P.utoc"},
         {"brix_s_brixautre_P.pak", "brix_s_brixautre_P.ucas", "brix_s_brixautre_P.utoc"}},
    };
    for (const Case& each : cases) {
        InstallScene scene;
        for (const std::string& id : each.built) scene.build(id);
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200") << each.name;
        const std::vector<std::string> ours = scene.marker().fichiers;
        for (const std::string& id : each.rebuilt) scene.build(id, 5000);
        cut_marker_after(scene, each.last);
        scene.folder.write("Paks/~mods/theirs.pak", "theirs");
        for (const std::string& name : each.planted) scene.folder.write("Paks/~mods/" + name, "another mod's");
        const auto left_before = [&] {
            std::map<std::string, Bytes> files;
            for (const std::string& name : each.left) files[name] = must(read_file(scene.in_mods(name)));
            return files;
        }();

        const Answer answer = scene.post("jeu/desinstaller");
        ASSERT_EQ(answer.outcome(), "200") << each.name << answer.body.text();
        EXPECT_EQ(answer.body["retires"], ours.size() + each.planted.size() - each.left.size()) << each.name;
        EXPECT_EQ(answer.body["laisses"], each.left.empty() ? Json() : Json::array_of(each.left)) << each.name;
        // What may be ours stays recorded, and nothing else.
        const auto marker = read_install_marker(*scene.app.game.mods_dir);
        EXPECT_EQ(marker.has_value(), !each.left.empty()) << each.name;
        if (marker) {
            EXPECT_TRUE(marker->fichiers.empty() && !marker->damage) << each.name;
            EXPECT_EQ(marker->inconnus, each.left) << each.name;
        }
        EXPECT_EQ(must(read_text_file(scene.in_mods("theirs.pak"))), "theirs") << each.name;
        std::vector<std::string> standing = each.left;
        if (marker) standing.insert(standing.begin(), std::string(install_marker_name));
        standing.emplace_back("theirs.pak");
        EXPECT_EQ(scene.mods_listing(), join(standing, " ")) << each.name;
        for (const auto& [name, bytes] : left_before) EXPECT_EQ(must(read_file(scene.in_mods(name))), bytes);
        // The user goes on while they stand: an install of what the library builds now, and its uninstall.
        scene.build("b", 7000);
        const bool clash = each.left.size() > each.planted.size();  // ours, left at a name that the install gives
        const Answer installed = scene.post("jeu/installer");
        EXPECT_EQ(installed.outcome(), clash ? "409 peut-etre-a-nous" : "200") << each.name;
        if (clash) {
            EXPECT_EQ(installed.body["args"], Json::array({each.left[1]})) << each.name;
        }
    }
}

/// An uninstall that cannot tell the files ours, as the removal mode without the library that built them, leaves them
/// recorded: the app's uninstall, which knows them for copies of its builds, removes them, and its install of the same
/// builds claims them. Neither leaves them unclaimed.
TEST(DamagedMarker, LeftByAnUninstallWithoutTheLibraryIsFinishedByOneWithIt) {
    for (const std::string_view next : {"jeu/desinstaller", "jeu/installer"}) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
        const std::vector<std::string> ours = scene.marker().fichiers;
        must(write_file(scene.in_mods(install_marker_name), std::string("[1,2]")));
        scene.folder.write("Paks/~mods/theirs.pak", "theirs");

        const StageLibrary elsewhere(scene.folder / "ailleurs");
        const Json removed = must(uninstall_from_game(*scene.app.game.mods_dir, scene.app.game.paks_dir, elsewhere));
        std::vector<std::string> sorted = ours;
        std::ranges::sort(sorted);
        EXPECT_EQ(removed["laisses"], Json::array_of(sorted)) << next;
        EXPECT_EQ(scene.marker().inconnus, sorted) << next;
        const Json game = scene.get("jeu").body;
        EXPECT_TRUE(game["installe"].is_null()) << next;
        EXPECT_EQ(game["alerte"]["code"], "inconnus") << next;
        EXPECT_EQ(game["alerte"]["args"], Json::array({join(sorted, ", ")})) << next;

        const Answer answer = scene.post(next);
        ASSERT_EQ(answer.outcome(), "200") << next << " " << answer.body.text();
        if (next == "jeu/installer") {
            EXPECT_EQ(scene.marker().fichiers.size(), ours.size());
            EXPECT_EQ(scene.get("jeu").body["installe"]["speciales"][0]["speciale"], "a");
            EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], ours.size());
        } else {
            EXPECT_EQ(answer.body["retires"], ours.size());
            EXPECT_TRUE(answer.body["laisses"].is_null());
        }
        EXPECT_TRUE(scene.get("jeu").body["alerte"].is_null()) << next;
        EXPECT_EQ(scene.mods_listing(), "theirs.pak") << next;
    }
}

#ifndef _WIN32
/// The same, where another mod came into ~mods meanwhile: the registry that the install has `brix` write merges it, and
/// is no longer the bytes that stand. What stood was the registry that the library held as the install began, and so
/// ours: the install claims it and puts the new one in its place.
TEST(DamagedMarker, LeftByAnUninstallWithoutTheLibraryIsReplacedByAnInstallWhoseRegistryChanged) {
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
    const std::vector<std::string> ours = scene.marker().fichiers;
    must(write_file(scene.in_mods(install_marker_name), std::string("[1,2]")));
    const StageLibrary elsewhere(scene.folder / "ailleurs");
    std::ignore = must(uninstall_from_game(*scene.app.game.mods_dir, scene.app.game.paks_dir, elsewhere));
    scene.folder.write("Paks/~mods/theirs.pak", "theirs");
    // As `brix registry` ($3 is its output folder), whose registry now merges the other mod's tables.
    const Path merged = scene.folder / "merged";
    write_container(merged, registry, 20, 2);
    const Path brix = scene.folder.write("brix-merging", format("#!/bin/sh\ncp '{}'/* \"$3\"/\n", path_text(merged)));
    std::filesystem::permissions(brix, std::filesystem::perms::owner_all);
    scene.app.brix_exe = brix;

    const Answer installed = scene.post("jeu/installer");
    ASSERT_EQ(installed.outcome(), "200") << installed.body.text();
    for (const std::string_view extension : container_extensions) {
        const std::string name = registry + std::string(extension);
        EXPECT_EQ(must(read_file(scene.in_mods(name))), must(read_file(merged / to_path(name)))) << name;
    }
    EXPECT_TRUE(scene.marker().inconnus.empty());
    EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], ours.size());
    EXPECT_EQ(scene.mods_listing(), "theirs.pak");
}
#endif

/// Anybody can write the marker: whatever else it names than the files that an install gives (a stage's container,
/// the registry's), the uninstall leaves alone, the game's own containers through a ~mods that is another way to its
/// Paks folder, another mod's files, paths out of ~mods, and says what it left in ~mods. A link at one of our names
/// goes, and what it leads to stays.
TEST(Uninstall, RemovesOnlyFilesNamedAsAnInstallNamesThem) {
    const std::vector<std::string> in_mods = {
        "pakchunk0-Windows.pak", "pakchunk0-Windows.ucas",  "pakchunk0-Windows.utoc",
        "theirs_P.utoc",         "brix_s_brixb_P.utoc.old", "zz_brix_registry_9999_P_x.pak",
        "brix_s_x_P.pak",        "brix_s_brix_P.pak",       "brix_s_brixb-c_P.utoc"};
    const std::vector<std::string> outside = {"../x.pak", "/x.pak", "../Paks/x.utoc", "..", "."};
    InstallScene scene;
    ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
    const std::vector<std::string> ours = scene.marker().fichiers;
    InstallMarker marker = scene.marker();
    marker.fichiers.insert(marker.fichiers.end(), in_mods.begin(), in_mods.end());
    marker.fichiers.insert(marker.fichiers.end(), outside.begin(), outside.end());
    for (const std::string& name : in_mods) scene.folder.write("Paks/~mods/" + name, "theirs");
    scene.folder.write("Paks/x.pak", "the game's");
    scene.folder.write("Paks/x.utoc", "the game's");
    if (!on_windows) {  // where making a link takes a right that tests do not have
        marker.fichiers.emplace_back("brix_s_brixlien_P.utoc");
        std::filesystem::create_symlink(scene.folder / "Paks/x.utoc", scene.in_mods("brix_s_brixlien_P.utoc"));
    }
    must(write_install_marker(*scene.app.game.mods_dir, marker));

    const Answer answer = scene.post("jeu/desinstaller");
    ASSERT_EQ(answer.outcome(), "200") << answer.body.text();
    std::vector<std::string> left = in_mods;
    std::ranges::sort(left);
    EXPECT_EQ(answer.body["laisses"], Json::array_of(left));
    EXPECT_EQ(answer.body["retires"], ours.size() + (on_windows ? 0 : 1));
    EXPECT_EQ(scene.mods_listing(), join(left, " "));
    for (const std::string& name : in_mods) EXPECT_EQ(must(read_text_file(scene.in_mods(name))), "theirs") << name;
    EXPECT_EQ(must(read_text_file(scene.folder / "Paks/x.pak")), "the game's");
    EXPECT_EQ(must(read_text_file(scene.folder / "Paks/x.utoc")), "the game's");
    const std::string said = left_in_mods_text(answer.body).value_or("");
    EXPECT_TRUE(said.starts_with("rien ne montre que l'app a posé brix_s_brix_P.pak, ") &&
                said.ends_with(" laissés dans ~mods"))
        << said;
    // Nothing is left of ours, and the next install goes ahead beside them.
    EXPECT_EQ(scene.post("jeu/installer").outcome(), "200");
}

/// An uninstall over a damaged marker cut at each of its file operations, alone or with every later one failing as
/// after a kill: the next start, or the next install, finishes it or undoes it, whatever the journal that it left, and
/// the next uninstall leaves only another's file.
TEST(UninstallCutShort, OverADamagedMarkerIsFinishedByTheNextRun) {
    size_t tried = 0;
    for (const std::string_view next : {"start", "jeu/installer"}) {
        for (const bool and_after : {false, true}) {
            for (uint64_t point = 1;; ++point) {
                InstallScene scene;
                scene.build("b");
                ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
                cut_marker_after(scene, "brix_s_brixa_P.pak");
                scene.folder.write("Paks/~mods/theirs.pak", "theirs");
                const std::string name = format("{} {}{}", next, point, and_after ? "+" : "");

                arm_file_faults({.fail_at = point, .and_after = and_after});
                const Answer answer = scene.post("jeu/desinstaller");
                const uint64_t counted = file_operations_counted();
                disarm_file_faults();
                if (point > counted) {
                    EXPECT_EQ(answer.status, 200) << name;
                    break;
                }
                ++tried;
                if (next == "start") {
                    const auto said = recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir);
                    EXPECT_FALSE(said && said->contains("invalide")) << name << " " << *said;
                } else {
                    // Over the damaged marker still standing, when the uninstall was undone.
                    const Answer installed = scene.post(next);
                    EXPECT_TRUE(installed.outcome() == "200" || installed.outcome() == "409 liste-abimee")
                        << name << " " << installed.body.text();
                }
                const Answer again = scene.post("jeu/desinstaller");
                EXPECT_EQ(again.outcome(), "200") << name << " " << again.body.text();
                EXPECT_EQ(scene.mods_listing(), "theirs.pak") << name;
                EXPECT_EQ(must(read_text_file(scene.in_mods("theirs.pak"))), "theirs") << name;
            }
        }
    }
    EXPECT_GT(tried, 20U);
    std::printf("%zu points tried\n", tried);
}

/// Things that somebody may leave at a name where a plain file of ours belongs. Pipes and links to a device are made
/// where the system lets a test make them.
std::vector<std::pair<std::string, std::function<void(const Path&)>>> odd_files() {
    std::vector<std::pair<std::string, std::function<void(const Path&)>>> kinds = {
        {"folder", [](const Path& at) { must(create_folders(at / "x")); }},
    };
#ifndef _WIN32
    kinds.emplace_back("pipe", [](const Path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); });
    kinds.emplace_back("device", [](const Path& at) { std::filesystem::create_symlink("/dev/zero", at); });
#endif
    return kinds;
}

TEST(DamagedMarker, OfEveryKindIsNamedAndItsWayOutRemovesOnlyWhatIsOurs) {
    // A list that holds anything but names of our containers in ~mods: none of it is a path to act on.
    std::vector<std::pair<std::string, std::function<void(const Path&)>>> markers;
    for (const std::string_view list :
         {R"([1,2,null])", R"(["../x.pak"])", R"(["/x.pak"])", R"(["sous/x.pak"])", R"(["C:x.pak"])", R"([""])",
          R"(["brix_s_brixa_P.utoc","notes.txt"])", R"(["brix_s_brixa_P.utoc",{}])"}) {
        markers.emplace_back(std::string(list), [list](const Path& at) {
            must(write_file(at,
                            format(R"({{"cree":false,"fichiers":{},"speciales":[],"date":0,"build":"102"}})", list)));
        });
    }
    markers.emplace_back("{}", [](const Path& at) { must(write_file(at, std::string("{}"))); });
    for (auto& [kind, plant] : odd_files()) {
        if (kind != "folder") markers.emplace_back(kind, plant);
    }
    if (!on_windows) {  // where making a link takes a right that tests do not have
        // To a marker that an install wrote, but for another ~mods.
        markers.emplace_back("link", [](const Path& at) {
            std::filesystem::create_symlink(at.parent_path().parent_path() / "autre.json", at);
        });
    }

    for (const auto& [kind, plant] : markers) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200") << kind;
        const Path marker = scene.in_mods(install_marker_name);
        const std::string text = must(read_text_file(marker));
        scene.folder.write("Paks/autre.json", text);
        must(remove_file(marker));
        plant(marker);
        scene.folder.write("Paks/~mods/theirs.pak", "theirs");
        scene.folder.write("Paks/x.pak", "the game's");

        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "409 liste-abimee") << kind;
        EXPECT_EQ(refused.body["args"][0], path_text(marker)) << kind;
        // What is wrong with it, which the refusal says after naming it, does not name it again.
        EXPECT_EQ(refused.body["args"][1].as_string().value_or("").find(path_text(marker)), std::string_view::npos)
            << kind << ": " << refused.body.text();
        EXPECT_EQ(scene.get("jeu").body["alerte"]["code"], "liste-abimee") << kind;
        // The reason as the game's status gives it, for the page's words.
        EXPECT_EQ(refused.body["raison"], scene.get("jeu").body["alerte"]["raison"]) << kind;

        EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], 6) << kind;
        EXPECT_EQ(scene.mods_listing(), "theirs.pak") << kind;
        EXPECT_EQ(must(read_text_file(scene.folder / "Paks/x.pak")), "the game's") << kind;
        EXPECT_EQ(must(read_text_file(scene.folder / "Paks/autre.json")), text) << kind;
        EXPECT_EQ(scene.post("jeu/installer").outcome(), "200") << kind;
    }
}

/// A marker that cannot be opened as a plain file within its cap is refused with the reason that the damaged documents
/// of the library give, in our words and not the system's, by the install and by the game's state alike.
TEST(DamagedMarker, ThatCannotBeOpenedGivesItsReason) {
    std::vector<std::pair<std::string, std::function<void(const Path&)>>> markers;
    for (auto& [kind, plant] : odd_files()) {
        if (kind != "device") markers.emplace_back(kind, plant);
    }
    markers.emplace_back("over its cap", [](const Path& at) {
        must(write_file(at, std::string("{}")));
        std::filesystem::resize_file(at, 2 << 20);
    });
    if (!on_windows) {
        markers.emplace_back("link", [](const Path& at) {
            std::filesystem::create_symlink(at.parent_path().parent_path() / "autre.json", at);
        });
    }
    const std::map<std::string, std::string_view> reasons = {
        {"folder", "pas-ordinaire"}, {"pipe", "pas-ordinaire"}, {"over its cap", "trop-d-octets"}, {"link", "lien"}};
    for (const auto& [kind, plant] : markers) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200") << kind;
        const Path marker = scene.in_mods(install_marker_name);
        must(rename_file(marker, scene.folder / "Paks/autre.json"));
        plant(marker);

        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "409 liste-abimee") << kind;
        EXPECT_EQ(refused.body["raison"]["code"], reasons.at(kind)) << kind << ": " << refused.body.text();
        EXPECT_FALSE(refused.body["erreur"].text().contains("directory")) << kind << ": " << refused.body.text();
        EXPECT_EQ(refused.body["raison"], scene.get("jeu").body["alerte"]["raison"]) << kind;
    }
}

/// Each damage of the marker gets one code and reason from every request on the whole library: the install and the
/// game's state refuse it, and the uninstall, its way out, takes our files away; where it cannot, as over a folder
/// that no switch replaces, it refuses as the install does and changes nothing. The start's recovery leaves it.
TEST(DamagedMarker, OfEachKindGetsOneCodeAndReasonFromEveryRequest) {
    struct Case {
        std::string kind;
        std::function<void(const Path& marker, const std::string& text)> plant;
        std::string_view reason;
    };
    std::vector<Case> cases = {
        {"cut", [](const Path& at, const std::string& text) { must(write_file(at, text.substr(0, text.size() / 2))); },
         "json-invalide"},
        {"over its cap",
         [](const Path& at, const std::string& text) {
             must(write_file(at, text));
             std::filesystem::resize_file(at, 2 << 20);
         },
         "trop-d-octets"},
        {"folder", [](const Path& at, const std::string&) { must(create_folders(at / "x")); }, "pas-ordinaire"},
    };
#ifndef _WIN32  // where folders hold no pipes, and making a link takes a right that tests do not have
    cases.push_back({"pipe", [](const Path& at, const std::string&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
                     "pas-ordinaire"});
    cases.push_back({"link to a folder",
                     [](const Path& at, const std::string&) {
                         std::filesystem::create_directory_symlink(at.parent_path().parent_path(), at);
                     },
                     "lien"});
#endif
    for (const auto& [kind, plant, reason] : cases) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200") << kind;
        const Path marker = scene.in_mods(install_marker_name);
        const std::string text = must(read_text_file(marker));
        must(remove_file(marker));
        plant(marker, text);
        const std::string listing = scene.mods_listing();

        const Answer installed = scene.post("jeu/installer");
        EXPECT_EQ(installed.outcome(), "409 liste-abimee") << kind;
        EXPECT_EQ(installed.body["raison"]["code"], reason) << kind << ": " << installed.body.text();
        EXPECT_EQ(scene.get("jeu").body["alerte"]["raison"], installed.body["raison"]) << kind;
        EXPECT_EQ(recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir), std::nullopt) << kind;
        EXPECT_EQ(scene.mods_listing(), listing) << kind;

        const Answer uninstalled = scene.post("jeu/desinstaller");
        if (kind == "folder") {
            EXPECT_EQ(uninstalled.outcome(), installed.outcome()) << kind << ": " << uninstalled.body.text();
            EXPECT_EQ(uninstalled.body["raison"], installed.body["raison"]) << kind << ": " << uninstalled.body.text();
            EXPECT_EQ(uninstalled.body["erreur"], installed.body["erreur"]) << kind << ": " << uninstalled.body.text();
            EXPECT_EQ(scene.mods_listing(), listing) << kind;
            EXPECT_TRUE(is_folder(marker / "x")) << kind;
        } else {
            EXPECT_EQ(uninstalled.outcome(), "200") << kind << ": " << uninstalled.body.text();
            EXPECT_EQ(scene.post("jeu/installer").outcome(), "200") << kind;
        }
    }
}

/// A folder at a name where the marker waits stays, as the user's: the install and the uninstall refuse, naming it with
/// a reason, and the game's state says so.
TEST(Uninstall, AndInstallRefuseAFolderWhereTheMarkerWaits) {
    for (const std::string& held : marker_temporaries()) {
        for (const std::string_view request : {"jeu/installer", "jeu/desinstaller"}) {
            InstallScene scene;
            ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
            must(create_folders(scene.in_mods(held) / "x"));
            const auto before = scene.mods_listing();

            const Answer refused = scene.post(request);
            EXPECT_EQ(refused.outcome(), "409 bibliotheque") << held << ", " << request << ": " << refused.body.text();
            EXPECT_EQ(refused.body["raison"]["code"], "pas-fichier") << held << ", " << request;
            EXPECT_EQ(refused.body["raison"]["args"][0], path_text(scene.in_mods(held))) << held << ", " << request;
            EXPECT_EQ(scene.get("jeu").body["alerte"]["raison"], refused.body["raison"]) << held << ", " << request;
            EXPECT_EQ(scene.mods_listing(), before) << held << ", " << request;
            EXPECT_TRUE(is_folder(scene.in_mods(held) / "x")) << held << ", " << request;
        }
    }
}

TEST(Uninstall, ThatCannotRemoveAllOfOursSaysSoAndKeepsClaimingIt) {
    for (const std::string_view held :
         {"brix_s_brixa_P.utoc.brix-tmp", "zz_brix_registry_9999_P.ucas.brix-tmp", "brix_s_brixa_P.pak"}) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
        scene.jam(held);

        const Answer refused = scene.post("jeu/desinstaller");
        EXPECT_EQ(refused.outcome(), "500 suppression") << held;
        EXPECT_EQ(refused.body["args"][0], held);
        EXPECT_EQ(scene.marker().fichiers.size(), 6U) << held;
        for (const std::string& name : scene.marker().fichiers) {
            EXPECT_TRUE(name == held || is_file(scene.in_mods(name))) << held << " " << name;
        }
        must(remove_tree(scene.in_mods(held)));
        EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), "200") << held;
        EXPECT_FALSE(is_folder(*scene.app.game.mods_dir)) << held;
    }
}

TEST(Uninstall, TakesAwayAPipeOrALinkLeftAtATemporaryName) {
    for (auto& [kind, plant] : odd_files()) {
        if (kind == "folder") continue;
        for (const std::string_view operation : {"jeu/installer", "jeu/desinstaller"}) {
            InstallScene scene;
            ASSERT_EQ(scene.post("jeu/installer").outcome(), "200");
            scene.build("a", 5000);
            plant(scene.in_mods("brix_s_brixa_P.utoc.brix-tmp"));
            plant(scene.in_mods(".brix-installe.json.tmp"));
            const std::string name = format("{} {}", kind, operation);
            EXPECT_EQ(scene.post(operation).outcome(), "200") << name;
            if (operation == "jeu/installer") {
                EXPECT_EQ(must(read_file(scene.in_mods("brix_s_brixa_P.utoc"))),
                          must(read_file(scene.built("a", ".utoc"))))
                    << name;
                EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), "200") << name;
            }
            EXPECT_FALSE(is_folder(*scene.app.game.mods_dir)) << name;
        }
    }
}

TEST(Uninstall, RemovesNothingFromTheGamesOwnFolders) {
    InstallScene scene;
    const Path game = scene.folder / "Jeu";
    const Path paks = game / "Content/Paks";
    scene.folder.write("Jeu/Content/Paks/global.utoc", "the game's");
    scene.folder.write("Jeu/Content/global.utoc", "the game's");
    scene.folder.write("Jeu/Binaries/Win64/global.utoc", "the game's");
    scene.folder.write("Jeu/global.utoc", "the game's");
    const std::string marker = R"({"cree":false,"fichiers":["global.utoc"],"speciales":[],"date":0,"build":"102"})";
    std::vector<Path> places = {paks, game / "Content", game / "Binaries/Win64", game};
    if (!on_windows) {  // where making a link takes a right that tests do not have
        std::filesystem::create_directory_symlink(paks, scene.folder / "lien");
        places.push_back(scene.folder / "lien");
    }
    for (const Path& mods : places) {
        // Told the game's Paks folder, as the app is, or not, as the uninstaller given its ~mods may be.
        for (const bool paks_known : {true, false}) {
            const std::string name = format("{} {}", path_text(mods), paks_known);
            scene.app.game.mods_dir = mods;
            scene.app.game.paks_dir = paks_known ? std::optional(paks) : std::nullopt;
            must(write_file(mods / to_path(install_marker_name), marker));
            must(write_file(mods / "global.utoc.brix-tmp", std::string("the game's too")));
            // Paks itself, by its name or a link, is told as such.
            const bool is_paks = mods == paks || mods == scene.folder / "lien";
            EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), is_paks ? "409 mods-est-paks" : "409 mods-dans-le-jeu")
                << name;
            EXPECT_TRUE(recover_mods_at_start(mods, scene.app.game.paks_dir)
                            .value_or("")
                            .contains(is_paks ? "est le dossier Paks du jeu" : "hors de Paks"))
                << name;
            EXPECT_EQ(must(read_text_file(mods / "global.utoc")), "the game's") << name;
            EXPECT_EQ(must(read_text_file(mods / "global.utoc.brix-tmp")), "the game's too") << name;
            EXPECT_EQ(must(read_text_file(mods / to_path(install_marker_name))), marker) << name;
        }
    }
}

/// A stage's container is installed only when its files are plain files; beside it, a side file that is none is read
/// as one that cannot be read: the install goes on without objets.json, which it does not need, and refuses a menu.json
/// that it cannot read.
TEST(BuiltStage, IsInstalledOnlyWhenItsContainersFilesArePlainFiles) {
    for (const std::string_view member : {"menu.json", "objets.json", "brix_s_brixa_P.pak"}) {
        for (auto& [kind, plant] : odd_files()) {
            InstallScene scene;
            const Path file = scene.built("a", ".utoc").parent_path() / to_path(member);
            std::ignore = remove_file(file);
            plant(file);
            const std::string name = format("{} {}", member, kind);
            // The install does not read objets.json; it reads menu.json into the game's menus, and refuses one that
            // it cannot read, naming it, rather than take it for none.
            if (member == "menu.json") {
                const Answer refused = scene.post("jeu/installer");
                EXPECT_EQ(refused.outcome(), "409 document-illisible") << name;
                EXPECT_EQ(refused.body["args"][0], path_text(file)) << name;
                EXPECT_FALSE(is_folder(*scene.app.game.mods_dir)) << name;
                continue;
            }
            if (member.ends_with(".json")) {
                EXPECT_EQ(scene.post("jeu/installer").body["speciales"], 1) << name;
                EXPECT_TRUE(InstallScene::container_reads(scene.in_mods("brix_s_brixa_P.utoc"))) << name;
                continue;
            }
            // Not read, and not taken for a stage that is not built either: it waits for the user.
            scene.build("b");
            const Answer refused = scene.post("jeu/installer");
            EXPECT_EQ(refused.outcome(), "409 bibliotheque") << name;
            EXPECT_TRUE(refused.body["erreur"].as_string().value_or("").contains(member)) << refused.body.text();
            EXPECT_FALSE(is_folder(*scene.app.game.mods_dir)) << name;

            must(remove_tree(file));
            EXPECT_EQ(scene.post("jeu/installer").body["speciales"], 1) << name;
            EXPECT_FALSE(link_info(scene.in_mods("brix_s_brixa_P.utoc"))) << name;
        }
    }
}

/// What an install or an uninstall cut short at any point must leave: every table of contents in ~mods beside its own
/// data, every file of ours claimed, and a state that the next install finishes.
void expect_sound(const InstallScene& scene, std::string_view point) {
    const Path& mods = *scene.app.game.mods_dir;
    const auto marker = read_install_marker(mods);
    for (const Path& file : list_folder(mods).value_or(std::vector<Path>())) {
        const std::string name = path_text(file.filename());
        // Temporary files, the lock and a journal are not containers, and the next install or uninstall removes them.
        if (!has_container_extension(name)) continue;
        EXPECT_TRUE(marker && marker->claims(name)) << point << " " << name;
        if (name.ends_with(".utoc")) {
            EXPECT_TRUE(InstallScene::container_reads(file)) << point << " " << name;
        }
    }
    const Json game = scene.get("jeu").body;
    for (const Json& container : game["conteneurs"].items()) {
        EXPECT_EQ(container["notre"], true) << point << " " << container.text();
    }
    for (const Json& installed : game["installe"]["speciales"].items()) {
        const std::string base = speciale_container_name(installed["speciale"].as_string().value_or(""));
        for (const auto extension : container_extensions) {
            EXPECT_TRUE(is_file(mods / to_path(base + std::string(extension)))) << point << " " << installed.text();
        }
    }
    // As the next start does: nothing of the game was updated.
    std::ignore = recover_mods_at_start(mods, scene.app.game.paks_dir);
    EXPECT_EQ(refresh_after_game_update(scene.app), std::nullopt) << point;
}

/// Cuts the operation at its first point, its second, and so on to the last that a run without the fault counts, and
/// one past it, at which it must run to its end; each time alone, then with every later point failing too, as a kill
/// would. A success despite the fault (at a point whose failure does not matter) must have done the whole work.
/// `finish` runs the operation again, which must complete it. Gives the number of points tried once the sweep is whole.
std::optional<size_t> sweep(const std::function<void(InstallScene&)>& prepare, std::string_view api_path,
                            const std::function<void(const InstallScene&)>& expect_done) {
    const auto points = marl::test::sweep_points([&] {
        InstallScene scene;
        prepare(scene);
        arm_file_faults({});
        EXPECT_EQ(scene.post(api_path).status, 200) << api_path << " without a fault";
        const uint64_t last = file_operations_counted();
        disarm_file_faults();
        std::vector<std::string> all;
        for (const char* cut : {"", "+"}) {
            for (uint64_t point = 1; point <= last + 1; ++point) all.push_back(format("{}{} {}", point, cut, last));
        }
        return all;
    });
    size_t tried = 0;
    size_t reached = 0;
    for (const std::string& text : points) {
        const auto [at, last] = split_once(text, " ").value_or(std::pair<std::string_view, std::string_view>());
        const bool and_after = at.ends_with('+');
        const uint64_t point = parse_u64(and_after ? at.substr(0, at.size() - 1) : at).value_or(0);
        InstallScene scene;
        prepare(scene);
        arm_file_faults({.fail_at = point, .and_after = and_after});
        const Answer answer = scene.post(api_path);
        const uint64_t counted = file_operations_counted();
        disarm_file_faults();
        const std::string name = format("{} {}", api_path, at);
        if (point > parse_u64(last).value_or(0)) {
            EXPECT_LT(counted, point) << name << ": met past the last point counted";
            EXPECT_EQ(answer.status, 200) << name << " " << answer.body.text();
            reached += counted < point && answer.status == 200;
            continue;
        }
        if (point > counted) {
            ADD_FAILURE() << name << ": ran to its end, short of a point counted";
            continue;
        }
        ++reached;
        ++tried;
        expect_sound(scene, name);
        if (answer.status == 200) {
            expect_done(scene);
        } else {
            const Answer again = scene.post(api_path);
            EXPECT_EQ(again.status, 200) << name << " " << again.body.text();
        }
        expect_sound(scene, name + " then again");
        expect_done(scene);
    }
    const auto totals = marl::test::sweep_totals(reached, {{"tried", tried}});
    if (!totals) return std::nullopt;
    return totals->at("tried");
}

/// An install that replaces one stage, adds one and drops one.
void prepare_changes(InstallScene& scene) {
    scene.build("c");
    EXPECT_EQ(scene.post("jeu/installer").status, 200);
    scene.build("a", 5000);
    scene.build("b");
    must(remove_tree(scene.folder / "speciales/c"));
}

TEST(InstallCutShort, LeavesEveryStageWholeOrAbsent) {
    const auto tried = sweep(prepare_changes, "jeu/installer", [](const InstallScene& scene) {
        EXPECT_EQ(scene.marker().speciales.size(), 2U);
        for (const std::string_view id : {"a", "b"}) {
            for (const auto extension : container_extensions) {
                const Path placed = scene.in_mods(speciale_container_name(id) + std::string(extension));
                EXPECT_EQ(read_file(placed).value_or(Bytes()), must(read_file(scene.built(id, extension))))
                    << path_text(placed);
            }
        }
    });
    if (!tried) return;
    EXPECT_GT(*tried, 40U);
    RecordProperty("points", static_cast<int>(*tried));
    std::printf("%zu points tried\n", *tried);
}

TEST(InstallCutShort, TheFirstLeavesAllOrNothing) {
    const auto tried = sweep([](InstallScene&) {}, "jeu/installer",
                             [](const InstallScene& scene) {
                                 EXPECT_EQ(scene.marker().speciales.size(), 1U);
                                 EXPECT_EQ(must(read_file(scene.in_mods("brix_s_brixa_P.utoc"))),
                                           must(read_file(scene.built("a", ".utoc"))));
                             });
    if (!tried) return;
    EXPECT_GT(*tried, 20U);
    std::printf("%zu points tried\n", *tried);
}

#ifndef _WIN32
/// What `check` gives while this process may take little more memory than it already has; none when it ran out.
std::optional<bool> with_memory_cap(const std::function<bool()>& check) {
    constexpr uint64_t allowed_bytes = 256 << 20;
    uint64_t pages = 0;  // the first figure of statm: the address space taken, in pages
    std::ifstream("/proc/self/statm") >> pages;
    rlimit earlier{};
    ::getrlimit(RLIMIT_AS, &earlier);
    const rlimit cap{.rlim_cur = pages * ::sysconf(_SC_PAGESIZE) + allowed_bytes, .rlim_max = earlier.rlim_max};
    ::setrlimit(RLIMIT_AS, &cap);
    std::optional<bool> result;
    try {
        result = check();
    } catch (const std::bad_alloc&) {
    }
    ::setrlimit(RLIMIT_AS, &earlier);
    return result;
}

/// Grows the file, sparse, to `size` bytes and puts `last` at its end.
void grow_sparse(const Path& file, uint64_t size, char last) {
    if (!link_info(file)) must(write_file(file, ""));
    std::filesystem::resize_file(file, size - 1);
    FILE* stream = std::fopen(path_text(file).c_str(), "ab");
    ASSERT_NE(stream, nullptr);
    std::fputc(last, stream);
    std::fclose(stream);
}

constexpr uint64_t large_file_bytes = uint64_t{1} << 30;

/// A copy of a large build, and a large table of contents that the marker records no size of, are read a piece at a
/// time: a 10 km stage's data is over a gigabyte.
TEST_F(Install, ComparesLargeFilesInBoundedMemory) {
    must(create_folders(*app.game.mods_dir));
    const std::string name = speciale_container_name("a");
    for (const auto extension : container_extensions) {
        std::filesystem::copy_file(built("a", extension), in_mods(name + std::string(extension)));
    }
    const Folder mods = must(Folder::open(*app.game.mods_dir));
    const std::vector<std::string> copy = {name + ".ucas", name + ".pak", name + ".utoc"};
    const std::pair<char, std::vector<std::string>> cases[] = {{'x', copy}, {'y', {}}};
    for (const auto& [last, expected] : cases) {
        grow_sparse(built("a", ".ucas"), large_file_bytes, 'x');
        grow_sparse(in_mods(name + ".ucas"), large_file_bytes, last);
        const auto copies = with_memory_cap([&] { return copies_of_library(mods, *app.stage_library) == expected; });
        EXPECT_EQ(copies, true) << "last byte " << last;
    }

    grow_sparse(in_mods(registry + ".utoc"), large_file_bytes, 'x');
    for (const auto extension : {".ucas", ".pak"}) must(write_file(in_mods(registry + extension), "x"));
    const InstallMarker marker{.fichiers = {registry + ".ucas", registry + ".pak", registry + ".utoc"}};
    EXPECT_EQ(with_memory_cap([&] { return !registry_in_place(*app.game.mods_dir, marker); }), true);
}
#endif

/// A marker written while a switch waits, as a recovery that narrows the claims writes it, neither takes the place of
/// the marker that waits for the switch nor leaves the switch without it.
TEST_F(Install, WritesTheMarkerBesideASwitchThatWaits) {
    EXPECT_EQ(post("jeu/installer").status, 200);
    const std::string before = mods_listing();
    const Folder mods = must(Folder::open(*app.game.mods_dir));
    InstallMarker waiting = marker();
    auto replacement = must(marl::begin_replacement(mods, mods_file_set(waiting.fichiers)));
    waiting.build = "en attente";
    must(replacement.write(install_marker_name, install_marker_text(waiting)));
    InstallMarker other = marker();
    other.build = "autre";
    must(write_install_marker(mods, other));
    EXPECT_EQ(marker().build, "autre");
    must(std::move(replacement).switch_set(marl::SetReplacement::UnwrittenMembers::Keep));
    EXPECT_EQ(marker().build, "en attente");
    EXPECT_EQ(mods_listing(), before);
}

/// Begins a switch of what the marker claims, each file written again and the marker with the build "en attente", and
/// cuts it short at the operation `cut` and every later one, as a kill would. Gives the first operation met once its
/// journal stood.
uint64_t cut_switch(const InstallScene& scene, uint64_t cut) {
    const Folder mods = must(Folder::open(*scene.app.game.mods_dir));
    InstallMarker waiting = scene.marker();
    auto replacement = must(marl::begin_replacement(mods, mods_file_set(waiting.fichiers)));
    for (const std::string& name : waiting.fichiers) must(replacement.copy(name, scene.in_mods(name)));
    waiting.build = "en attente";
    must(replacement.write(install_marker_name, install_marker_text(waiting)));
    const Path journal = marl::set_journal_path(mods.path(), mods_file_set({}));
    uint64_t journal_at = 0;
    arm_file_faults({.fail_at = cut, .and_after = true, .before = [&](uint64_t point) {
                         if (journal_at == 0 && link_info(journal)) journal_at = point;
                     }});
    std::ignore = std::move(replacement).switch_set();
    disarm_file_faults();
    return journal_at;
}

/// An install that fails over a switch cut short, and whose recovery of it fails too, cleans nothing up: the marker
/// that waits for the switch stays, and the next start finishes the switch with every table of contents in place.
TEST(SwitchCutShort, WhoseRecoveryFailsKeepsWhatItNeeds) {
    const auto installed = [](InstallScene& scene) {
        EXPECT_EQ(scene.post("jeu/installer").status, 200);
        InstallMarker marker = scene.marker();
        marker.inconnus = {"brix_s_brixz_P.utoc"};
        must(write_install_marker(*scene.app.game.mods_dir, marker));
    };
    uint64_t journal_at = 0;
    {
        InstallScene scene;
        installed(scene);
        journal_at = cut_switch(scene, 0);
    }
    ASSERT_GT(journal_at, 0U);
    InstallScene scene;
    installed(scene);
    cut_switch(scene, journal_at);
    Folder mods = must(Folder::open(*scene.app.game.mods_dir));
    const std::vector<std::string> claimed = scene.marker().fichiers;
    ASSERT_EQ(marl::file_set_state(mods, mods_file_set(claimed)), marl::SetState::Interrupted);

    File lock = must(lock_mods(mods, ""));
    arm_file_faults({.fail_at = 1});
    settle_failed_install(std::move(mods), std::move(lock), false);
    disarm_file_faults();
    EXPECT_EQ(recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir),
              "installation ou désinstallation interrompue, finie");
    EXPECT_EQ(scene.marker().build, "en attente");
    for (const std::string& name : claimed) EXPECT_TRUE(is_file(scene.in_mods(name))) << name;
}

/// A switch cut short by an earlier version, whose marker waited at the name of the marker's own temporary file, is
/// finished all the same.
TEST(SwitchCutShort, ByAnEarlierVersionIsFinished) {
    uint64_t journal_at = 0;
    {
        InstallScene scene;
        EXPECT_EQ(scene.post("jeu/installer").status, 200);
        journal_at = cut_switch(scene, 0);
    }
    InstallScene scene;
    EXPECT_EQ(scene.post("jeu/installer").status, 200);
    const std::vector<std::string> claimed = scene.marker().fichiers;
    cut_switch(scene, journal_at);
    const Path journal = marl::set_journal_path(*scene.app.game.mods_dir, mods_file_set({}));
    const std::string waiting = std::string(install_marker_name) + std::string(copy_suffix);
    const std::string earlier = std::string(install_marker_name) + ".tmp";
    std::string text = must(read_text_file(journal));
    ASSERT_TRUE(text.contains(waiting));
    text.replace(text.find(waiting), waiting.size(), earlier);
    must(write_file(journal, text));
    std::filesystem::rename(scene.in_mods(waiting), scene.in_mods(earlier));

    EXPECT_EQ(recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir),
              "installation ou désinstallation interrompue, finie");
    EXPECT_EQ(scene.marker().build, "en attente");
    for (const std::string& name : claimed) EXPECT_TRUE(is_file(scene.in_mods(name))) << name;
    EXPECT_FALSE(link_info(scene.in_mods(earlier)));
}

TEST(UninstallCutShort, LeavesEveryStageWholeOrAbsent) {
    const auto installed = [](InstallScene& scene) {
        scene.build("b");
        EXPECT_EQ(scene.post("jeu/installer").status, 200);
    };
    const auto tried = sweep(installed, "jeu/desinstaller", [](const InstallScene& scene) {
        EXPECT_FALSE(read_install_marker(*scene.app.game.mods_dir));
        // The folder itself stays when it could not be removed, which the uninstall does not count as a failure.
        EXPECT_EQ(list_folder(*scene.app.game.mods_dir).value_or(std::vector<Path>()), std::vector<Path>());
    });
    if (!tried) return;
    EXPECT_GT(*tried, 10U);
    RecordProperty("points", static_cast<int>(*tried));
    std::printf("%zu points tried\n", *tried);
}

/// Every entry below `root` by what stands there: a file by its bytes, and a link, a folder or anything else by its
/// kind, read through nothing.
std::map<std::string, std::string> tree_below(const Path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto status = entry.symlink_status();
        std::string held = std::filesystem::is_symlink(status)     ? "link"
                           : std::filesystem::is_directory(status) ? "folder"
                           : !std::filesystem::is_regular_file(status)
                               ? "other"
                               : format("{}", std::hash<std::string>()(must(read_text_file(entry.path()))));
        tree[path_text(entry.path())] = std::move(held);
    }
    return tree;
}

/// A value of another type than the field's, and the reason that the refusal gives for it.
struct WrongValue {
    FieldType type;
    std::string_view value;
    std::string_view reason;
};
constexpr WrongValue wrong_values[] = {
    {FieldType::text, "777", "champ-pas-texte"},           {FieldType::number, R"("douze")", "champ-pas-nombre"},
    {FieldType::object, "5", "champ-pas-objet"},           {FieldType::list, R"("a")", "champ-pas-liste"},
    {FieldType::boolean, R"("oui")", "champ-pas-booleen"},
};

const WrongValue& wrong_value_for(FieldType type) { return *std::ranges::find(wrong_values, type, &WrongValue::type); }

/// A damage of a document: what it is, how it is made of the good file at `at` (kept at `good`), its reason, and the
/// field that the reason names, where it names one.
struct DocumentHarm {
    std::string what;
    std::function<void(const Path& at, const Path& good, uint64_t cap)> make;
    std::string reason;
    std::string field{};
};

/// A menu whose fields have their types and whose values the registry refuses in the list of stages, as the field
/// written whole.
constexpr std::pair<std::string_view, std::string_view> menus_out_of_bounds[] = {
    {"depart", "{}"},    {"depart", R"({"lat":null,"lon":7.2,"z":410.5})"},
    {"altitude", "[1]"}, {"altitude", "[null,912]"},
    {"km", "-5"},        {"km", "1e300"},
    {"asphalte", "7"},   {"largeur", "0"},
};

/// A menu whose fields have their types, with a value within one of them of another type, as the field written whole:
/// that value is named as a field is, by its place, and gets the reason of its type.
struct WrongTypeWithin {
    std::string_view key;
    std::string_view value;
    std::string_view reason;
    std::string_view field;
};
constexpr WrongTypeWithin menus_of_another_type_within[] = {
    {"depart", R"({"lat":"nord","lon":7.2,"z":410.5})", "champ-pas-nombre", "depart › lat"},
    {"depart", R"({"lat":48.1,"lon":7.2,"z":[410.5]})", "champ-pas-nombre", "depart › z"},
    {"secteurs", R"(["a","b"])", "champ-pas-nombre", "secteurs › 0"},
    {"secteurs", R"([4.1,{"km":4.25}])", "champ-pas-nombre", "secteurs › 1"},
    {"altitude", R"([380.5,"912"])", "champ-pas-nombre", "altitude › 1"},
    {"altitude", R"([true,912])", "champ-pas-nombre", "altitude › 0"},
};

/// Every way `document` is found damaged: by a cut, a disk, a hand, another program, for each field that is used, a
/// value of another type, and where its values have bounds, values beyond them.
std::vector<DocumentHarm> harms_of(const StageDocument& document) {
    const std::span<const UsedField> fields = document.fields;
    const auto text_of = [](std::string text) {
        return [text](const Path& at, const Path&, uint64_t) { must(write_file(at, text)); };
    };
    std::vector<DocumentHarm> harms = {
        {"cut short",
         [](const Path& at, const Path& good, uint64_t) {
             const std::string text = must(read_text_file(good));
             must(write_file(at, text.substr(0, text.size() / 2)));
         },
         "json-invalide"},
        {"not JSON", text_of(std::string("\x00\xff\xfe\x01", 4)), "json-invalide"},
        {"not an object", text_of(R"(["nom"])"), "pas-un-objet"},
        {"empty", text_of(""), "vide"},
        {"a folder", [](const Path& at, const Path&, uint64_t) { must(create_folders(at / "dedans")); },
         "pas-ordinaire"},
        {"over its cap",
         [](const Path& at, const Path& good, uint64_t cap) {
             std::filesystem::copy_file(good, at);
             std::filesystem::resize_file(at, cap + 1);
         },
         "trop-d-octets"},
    };
    if (!on_windows) {
        harms.push_back({"a link to a good one",
                         [](const Path& at, const Path& good, uint64_t) { std::filesystem::create_symlink(good, at); },
                         "lien"});
    }
    for (const UsedField& field : fields) {
        const WrongValue& wrong = wrong_value_for(field.type);
        harms.push_back({format("« {} » of another type", field.key),
                         [key = std::string(field.key), value = std::string(wrong.value)](const Path& at,
                                                                                          const Path& good, uint64_t) {
                             Json document = json(must(read_text_file(good)));
                             document.set(key, json(value));
                             must(write_file(at, document.pretty_text()));
                         },
                         std::string(wrong.reason)});
    }
    for (const auto& [key, value] : document.out_of_bounds
                                        ? menus_out_of_bounds
                                        : std::span<const std::pair<std::string_view, std::string_view>>()) {
        harms.push_back(
            {format("« {} » at {}", key, value),
             [key = std::string(key), value = std::string(value)](const Path& at, const Path& good, uint64_t) {
                 Json written = json(must(read_text_file(good)));
                 written.set(key, json(value));
                 must(write_file(at, written.pretty_text()));
             },
             "hors-bornes"});
    }
    for (const auto& [key, value, reason, field] :
         document.out_of_bounds ? menus_of_another_type_within : std::span<const WrongTypeWithin>()) {
        harms.push_back(
            {format("« {} » at {}", key, value),
             [key = std::string(key), value = std::string(value)](const Path& at, const Path& good, uint64_t) {
                 Json written = json(must(read_text_file(good)));
                 written.set(key, json(value));
                 must(write_file(at, written.pretty_text()));
             },
             std::string(reason), std::string(field)});
    }
    return harms;
}

/// A stage renamed, placed, routed and built, then installed: what its documents say is in the game's menus. Then one
/// of them is damaged. The install and the start's re-install read every one of them to make the game's list: each
/// refuses, naming the file and what is wrong with it, rather than put defaults in the game's menus, and changes
/// nothing in the library or in the game.
TEST(DamagedStageDocument, RefusesEveryLibraryWideRequestThatReadsItAndChangesNothing) {
    for (const StageDocument* document : stage_documents_read) {
        for (const auto& [what, make, reason, field] : harms_of(*document)) {
            const std::string context = format("{}, {}", document->name, what);
            InstallScene scene;
            const Path library = scene.folder / "speciales";
            const StageFolder stage{"a", library / "a"};
            scene.folder.write("speciales/a/speciale.json",
                               R"({"nom":"Mon Nom","lieu":"Vosges","plan":{"format":"brix-plan/1"}})");
            scene.folder.write("speciales/a/route/route.json",
                               R"({"name":"Col Bleu","length":12350,"origin":{"lat":0,"lon":0},)"
                               R"("center":[[0,0,0],[1,1,1]]})");
            // As `brix stage` writes it, with the pictures that the menus show.
            const std::string menu = R"({"km":12.35,"secteurs":[4.1,4.25,4],"depart":{"lat":48.1,"lon":7.2,"z":410.5},)"
                                     R"("altitude":[380.5,912],"largeur":5.5,"asphalte":0.8,"images":true})";
            scene.folder.write("speciales/a/construit/menu.json", menu);
            ASSERT_EQ(scene.post("jeu/installer").outcome(), "200") << context;
            const Json listed = json(must(read_text_file(library / ".jeu/speciales.json")))[0];
            EXPECT_EQ(listed["nom"], "Mon Nom") << context;
            EXPECT_EQ(listed["lieu"]["nom"], "Vosges") << context;
            EXPECT_EQ(listed["km"], json("12.4")) << context;
            EXPECT_EQ(listed["menu"], json(menu)) << context;

            const Path file = document->file(stage);
            const Path good = scene.folder / "ailleurs" / file.filename();
            must(create_folders(good.parent_path()));
            must(rename_file(file, good));
            make(file, good, document->max_bytes);
            const auto library_before = tree_below(library);
            const auto mods_before = tree_below(*scene.app.game.mods_dir);

            const Answer refused = scene.post("jeu/installer");
            EXPECT_EQ(refused.outcome(), "409 document-illisible") << context << ": " << refused.body.text();
            EXPECT_EQ(refused.body["args"][0], path_text(file)) << context << ": " << refused.body.text();
            EXPECT_EQ(refused.body["raison"]["code"], reason) << context << ": " << refused.body.text();
            if (!field.empty()) {
                EXPECT_EQ(refused.body["raison"]["args"], Json::array({field})) << context;
            }
            // Named once, by the refusal, and neither in what it says is wrong nor in the page's words for that.
            const std::string said(refused.body["erreur"].as_string().value_or(""));
            EXPECT_EQ(said.find(path_text(file)), said.rfind(path_text(file))) << context << ": " << said;
            EXPECT_FALSE(refused.body["args"][1].as_string().value_or("").contains(path_text(file))) << context;
            EXPECT_FALSE(refused.body["raison"]["args"].text().contains(path_text(file))) << context;
            EXPECT_EQ(tree_below(library), library_before) << context;
            EXPECT_EQ(tree_below(*scene.app.game.mods_dir), mods_before) << context;
            EXPECT_EQ(scene.get("travaux").body.size(), 0U) << context;

            // Redone at the start for a new build of the game, the install is refused alike: the registry made for
            // the last build leaves the game, and the stage's container stays, as for any stage it cannot read.
            scene.app.game.game_build = "103";
            const std::string redone = refresh_after_game_update(scene.app).value_or("");
            EXPECT_TRUE(redone.contains("registre retiré") && redone.contains(path_text(file)))
                << context << ": " << redone;
            EXPECT_EQ(tree_below(library), library_before) << context;
            EXPECT_TRUE(scene.marker().claims(speciale_container_name("a") + ".utoc")) << context;
        }
    }
}

/// A marker whose every field but one is as the install wrote it: the one of another type is damage, as a cut is. The
/// install refuses, naming it, the game's state tells it, the start's recovery and re-install leave it, and none of
/// them changes anything; the uninstall, which is the way out that the refusal tells, removes what it shows as ours.
TEST(DamagedMarker, WithAFieldOfAnotherTypeIsRefusedByEveryRequestThatReadsIt) {
    struct Case {
        std::string context;
        std::string_view key;
        std::string value;
        std::string_view reason;
    };
    std::vector<Case> cases;
    for (const UsedField& field : marker_fields) {
        const WrongValue& wrong = wrong_value_for(field.type);
        cases.push_back({std::string(field.key), field.key, std::string(wrong.value), wrong.reason});
    }
    // And the size or the fingerprint of one of our files, by which its copy is told.
    for (const std::string_view key : {"octets", "empreintes"}) {
        cases.push_back({format("{} of a file", key), key, R"({"brix_s_brixa_P.utoc":"abc"})", "champ-pas-nombre"});
    }
    for (const auto& [context, key, value, reason] : cases) {
        InstallScene scene;
        ASSERT_EQ(scene.post("jeu/installer").outcome(), "200") << context;
        const Path marker = scene.in_mods(install_marker_name);
        Json text = json(must(read_text_file(marker)));
        text.set(key, json(value));
        must(write_file(marker, text.pretty_text()));
        const Path library = scene.folder / "speciales";
        const auto library_before = tree_below(library);
        const auto mods_before = tree_below(*scene.app.game.mods_dir);

        const Answer refused = scene.post("jeu/installer");
        EXPECT_EQ(refused.outcome(), "409 liste-abimee") << context << ": " << refused.body.text();
        EXPECT_EQ(refused.body["args"][0], path_text(marker)) << context;
        EXPECT_EQ(refused.body["raison"]["code"], reason) << context << ": " << refused.body.text();
        const Json game = scene.get("jeu").body;
        EXPECT_TRUE(game["installe"].is_null()) << context << ": " << game.text();
        EXPECT_EQ(game["alerte"]["code"], "liste-abimee") << context;
        EXPECT_EQ(game["alerte"]["raison"], refused.body["raison"]) << context;
        scene.app.game.game_build = "103";
        EXPECT_EQ(recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir), std::nullopt) << context;
        EXPECT_EQ(refresh_after_game_update(scene.app), std::nullopt) << context;
        EXPECT_EQ(tree_below(library), library_before) << context;
        EXPECT_EQ(tree_below(*scene.app.game.mods_dir), mods_before) << context;
        EXPECT_EQ(scene.get("travaux").body.size(), 0U) << context;

        scene.folder.write("Paks/~mods/theirs.pak", "theirs");
        EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], 6) << context;
        EXPECT_EQ(scene.mods_listing(), "theirs.pak") << context;
    }
}

}  // namespace
}  // namespace brix::app
