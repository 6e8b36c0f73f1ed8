#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/marker.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/file.hpp"
#include "marl-base/file_set.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-iostore/container_set.hpp"
#include "tests/support/files.hpp"

// Every reader of a build (the library's summary, the install, the objects answer, the menu that the registry gets)
// takes the same folder for built, or the same folder for not built.

namespace brix::app {
namespace {

constexpr std::string_view objects_text = R"({"format":"brix-objets/1","reperes":null,"objets":[1]})";
// As `brix stage` writes it.
constexpr std::string_view menu_text = R"({"km":1.5,"secteurs":[0.75,0.75],"depart":{"lat":48.1,"lon":7.2,"z":410.5},)"
                                       R"("altitude":[380.5,412],"largeur":5.5,"asphalte":0.8,"images":false})";
const std::string no_objects = R"({"format":"brix-objets/1","reperes":null,"objets":[]})";

void write_container(const Path& folder, std::string_view name) {
    must(create_folders(folder));
    must(marl::iostore::write_container_set(folder, name, "../../../", [&](marl::iostore::ContainerWriter& writer) {
        return writer.add_chunk({.id = 7, .type = marl::iostore::ChunkType::BulkData}, std::nullopt, Bytes(10, 1));
    }));
}

/// Stage "a" built whole, with both side files; the registry where `brix` would have written it.
struct BuiltScene : TestApp {
    BuiltScene() {
        write_container(build_dir(), "brix_s_brixa_P");
        folder.write("speciales/a/construit/objets.json", objects_text);
        folder.write("speciales/a/construit/menu.json", menu_text);
        write_container(folder / "speciales/.jeu/registre", registry_container_name);
    }

    [[nodiscard]] Path build_dir() const { return folder / "speciales/a/construit"; }
};

/// What is done to one file of the build.
struct Damage {
    std::string_view name;
    std::function<void(const Path& file, const Path& elsewhere)> apply;
    /// The code by which a reader that refuses it words it, where something else than a plain file stands.
    std::string_view reason = "";
};

/// The library as `folder_tree` gives it, but for lock files: one stays for the next holder, as after any request that
/// takes its folder's lock.
std::map<std::string, std::string> library_tree(const Path& library) {
    auto tree = folder_tree(library);
    std::erase_if(tree, [](const auto& entry) { return to_path(entry.first).filename() == marl::folder_lock_name; });
    return tree;
}

std::vector<Damage> damages() {
    std::vector<Damage> all = {
        {"missing", [](const Path& file, const Path&) { must(remove_file(file)); }},
        {"folder",
         [](const Path& file, const Path&) {
             must(remove_file(file));
             must(create_folders(file / "x"));
         },
         "pas-fichier"},
    };
#ifndef _WIN32  // Wine's pipes and links are its host's, which it follows as plain files
    all.push_back({"pipe",
                   [](const Path& file, const Path&) {
                       must(remove_file(file));
                       ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
                   },
                   "pas-fichier"});
    // The very bytes, reached through a link or a second name.
    all.push_back({"symbolic link",
                   [](const Path& file, const Path& elsewhere) {
                       must(rename_file(file, elsewhere));
                       std::filesystem::create_symlink(elsewhere, file);
                   },
                   "lien-fichier"});
    all.push_back({"second name", [](const Path& file, const Path& elsewhere) {
                       std::filesystem::create_hard_link(file, elsewhere);
                   }});
    all.push_back({"link to a device",
                   [](const Path& file, const Path&) {
                       must(remove_file(file));
                       std::filesystem::create_symlink("/dev/zero", file);
                   },
                   "lien-fichier"});
#endif
    return all;
}

TEST(Build, IsBuiltForEveryReaderOrForNone) {
    const std::string_view members[] = {"brix_s_brixa_P.ucas", "brix_s_brixa_P.pak", "brix_s_brixa_P.utoc",
                                        "objets.json", "menu.json"};
    for (const std::string_view member : members) {
        for (const Damage& damage : damages()) {
            const BuiltScene scene;
            const Path file = scene.build_dir() / to_path(member);
            damage.apply(file, scene.folder / "elsewhere");
            const std::string name = format("{}, {}", member, damage.name);
            // A second name, as a backup by links gives every file, leaves the very bytes at the first. A side file
            // that is missing is read as missing, and the build stands without it, as one without a menu is written:
            // an install then keeps it in the game.
            const bool second_name = damage.name == "second name";
            const bool side_file = member.ends_with(".json");
            const bool missing_side_file = side_file && damage.name == "missing";
            const bool whole = side_file || second_name;
            // Something else than a plain file where the build put one waits for the user: every request that reads
            // that file refuses, naming it, and leaves the library and the game as they stand.
            const bool refused_by_objects = !damage.reason.empty() && member != "menu.json";
            const bool refused_by_install = !damage.reason.empty() && !side_file;
            const auto expect_refusal = [&](const Answer& answer, std::string_view request) {
                EXPECT_EQ(answer.outcome(), "409 bibliotheque")
                    << name << ", " << request << ": " << answer.body.text();
                EXPECT_EQ(answer.body["raison"],
                          Json::object({{"code", damage.reason}, {"args", Json::array({path_text(file)})}}))
                    << name << ", " << request << ": " << answer.body.text();
                EXPECT_TRUE(answer.body["erreur"].as_string().value_or("").contains(path_text(file)))
                    << name << ", " << request << ": " << answer.body.text();
            };
            const auto library = library_tree(scene.folder / "speciales");

            const Json summary = scene.get("speciales/a").body;
            EXPECT_EQ(summary["construite"].is_object(), whole) << name << ": " << summary.text();
            EXPECT_EQ(scene.get("speciales").body[0]["construite"], summary["construite"]) << name;
            if (refused_by_objects) {
                expect_refusal(scene.get("speciales/a/objets"), "objets");
                EXPECT_EQ(library_tree(scene.folder / "speciales"), library) << name;
            } else {
                const std::string objects = scene.call("GET", "speciales/a/objets").body;
                const bool with_objects = whole && !(missing_side_file && member == "objets.json");
                EXPECT_EQ(objects, with_objects ? std::string(objects_text) : no_objects) << name;
            }

            // A build without one of its files is not built; one where something else stands is not read, and
            // the install says so rather than take the stage out of the game. Nor does it put a menu.json that it
            // cannot read in the game's menus as none.
            const Answer installed = scene.post("jeu/installer");
            if (member == "menu.json" && !damage.reason.empty()) {
                EXPECT_EQ(installed.outcome(), "409 document-illisible") << name << ": " << installed.body.text();
                continue;
            }
            if (refused_by_install) {
                expect_refusal(installed, "installer");
                EXPECT_EQ(library_tree(scene.folder / "speciales"), library) << name;
                EXPECT_FALSE(is_folder(*scene.app.game.mods_dir)) << name;
                continue;
            }
            if (!whole) {
                EXPECT_EQ(installed.outcome(), "409 rien-a-installer") << name;
                continue;
            }
            EXPECT_EQ(installed.status, 200) << name << ": " << installed.body.text();
            const Json entry = json(must(read_text_file(scene.folder / "speciales/.jeu/speciales.json")))[0];
            EXPECT_EQ(entry["menu"], missing_side_file && member == "menu.json" ? Json() : json(menu_text)) << name;
        }
    }
}

TEST(Build, OfAWholeSetIsTheSameForEveryReader) {
    const BuiltScene scene;
    uint64_t bytes = 0;
    for (const auto extension : container_extensions)
        bytes += must(file_info(scene.build_dir() / to_path("brix_s_brixa_P" + std::string(extension)))).size;
    // Neither a stray table of contents nor a stray file of the prefix is the build.
    scene.folder.write("speciales/a/construit/brix_s_zzz_P.utoc", "not ours");
    scene.folder.write("speciales/a/construit/brix_s_brixa_P.utoc.bak", "a copy");

    const Json built = scene.get("speciales/a").body["construite"];
    EXPECT_EQ(built["fichier"], "brix_s_brixa_P.utoc");
    EXPECT_EQ(built["octets"], bytes);
    EXPECT_EQ(scene.call("GET", "speciales/a/objets").body, objects_text);
    const Answer installed = scene.post("jeu/installer");
    EXPECT_EQ(installed.body["speciales"], 1) << installed.body.text();
    const Json entry = json(must(read_text_file(scene.folder / "speciales/.jeu/speciales.json")))[0];
    EXPECT_EQ(entry["menu"], json(menu_text));
    EXPECT_EQ(entry["date"], built["date"]);
}

/// The install, under the folder's lock, settles the switch as the next `brix` would: a journal that no switch wrote is
/// named once and goes.
TEST(Build, WhoseSwitchStandsIsBuiltForNoReader) {
    const BuiltScene scene;
    const StageFolder stage = must(named_stage(*scene.app.stage_library, "a"));
    const FileSet set = build_file_set(stage);
    const std::string built = scene.call("GET", "speciales/a/objets").body;
    ASSERT_NE(built, no_objects);
    must(write_file(set_journal_path(scene.build_dir(), set), "{}"));
    {
        // While a job holds the stage, whose run finishes the switch.
        const auto job = must(lock_folder(stage.path, stage_lock_name));
        ASSERT_TRUE(job);
        EXPECT_EQ(scene.get("speciales/a").body["construite"], Json());
        EXPECT_EQ(scene.call("GET", "speciales/a/objets").body, no_objects);
    }
    // Free, a reader finishes it, or takes away a journal that no switch wrote, as here.
    EXPECT_EQ(scene.call("GET", "speciales/a/objets").body, built);
    EXPECT_TRUE(scene.get("speciales/a").body["construite"].is_object());

    must(write_file(set_journal_path(scene.build_dir(), set), "{}"));
    const Answer refused = scene.post("jeu/installer");
    EXPECT_EQ(refused.outcome(), "500 bibliotheque");
    EXPECT_TRUE(refused.body["erreur"].as_string().value_or("").contains("bascule")) << refused.body.text();
    EXPECT_FALSE(is_folder(*scene.app.game.mods_dir));
    EXPECT_EQ(scene.post("jeu/installer").body["speciales"], 1);
}

TEST(Build, ThatAnotherProgramChangesWhileTheInstallReadsItIsNoFaultOfTheInstall) {
    // Another program puts a file of the build in place again and again, a plain one or a link: each install copies
    // one whole build, or refuses the build as it stands, never as a failure of its own.
    const BuiltScene scene;
    const Path side = scene.build_dir() / "objets.json";
    const Path copy = scene.folder / "objets.json";
    must(write_file(copy, objects_text));
    std::atomic<bool> done = false;
    std::thread other([&] {
        for (uint64_t turn = 0; !done; ++turn) {
            const Path next = scene.build_dir() / "objets.json.autre";
            if (turn % 2 == 0 || on_windows) {
                must(write_file(next, objects_text));
            } else {
                std::filesystem::create_symlink(copy, next);
            }
            must(rename_file(next, side));
        }
    });
    std::map<std::string, int> outcomes;
    // Fewer under Wine, where an install takes some thirty times as long.
    const int installs = on_windows ? 10 : 50;
    for (int install = 0; install < installs; ++install) {
        const Answer answer = scene.post("jeu/installer");
        ++outcomes[format("{} {}", answer.outcome(), answer.body["raison"]["code"].as_string().value_or(""))];
    }
    done = true;
    other.join();
    for (const auto& [outcome, times] : outcomes) {
        EXPECT_TRUE(outcome.starts_with("200") || outcome.starts_with("409")) << outcome << " × " << times;
    }
}

TEST(Build, ThatABrixIsReplacingIsNotInstalledMeanwhile) {
    const BuiltScene scene;
    auto brix = must(lock_folder(scene.build_dir(), brix_lock_name));
    ASSERT_TRUE(brix);
    EXPECT_EQ(scene.post("jeu/installer").outcome(), "409 travail-en-cours");
    EXPECT_FALSE(is_folder(*scene.app.game.mods_dir));
    // Its switch under way, as much so.
    const FileSet set = build_file_set(must(named_stage(*scene.app.stage_library, "a")));
    must(write_file(set_journal_path(scene.build_dir(), set), "{}"));
    EXPECT_EQ(scene.post("jeu/installer").outcome(), "409 travail-en-cours");
    must(remove_file(set_journal_path(scene.build_dir(), set)));
    brix.reset();
    EXPECT_EQ(scene.post("jeu/installer").body["speciales"], 1);
}

}  // namespace
}  // namespace brix::app
