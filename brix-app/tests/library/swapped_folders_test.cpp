#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/marker.hpp"
#include "brix-app/library/mods_set.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "tests/support/mounts.hpp"

// ~mods, or a folder that the install copies from, moved away while Stagewright works in it and something else put at
// its name: a link into the game, another folder. Whatever the name leads to by then, nothing of ours goes anywhere but
// into the folder that was checked, and the answer says what was done. (On Windows a held folder cannot be moved.)

#ifndef _WIN32

namespace brix::app {
namespace {

namespace fs = std::filesystem;

const std::string registry(registry_container_name);

void write_container(const Path& folder, std::string_view name, size_t size) {
    must(create_folders(folder));
    must(marl::iostore::write_container_set(folder, name, "../../../", [&](marl::iostore::ContainerWriter& writer) {
        return writer.add_chunk({.id = 7, .type = marl::iostore::ChunkType::BulkData}, std::nullopt, Bytes(size, 1));
    }));
}

/// What stands at the name once the folder is moved away.
enum class Swap { LinkIntoTheGame, OtherFolder };

struct Scene : TestApp {
    Scene() {
        build("a", 10);
        write_container(folder / "speciales/.jeu/registre", registry, 10);
    }

    void build(std::string_view id, size_t size) const {
        write_container(folder / "speciales" / to_path(id) / "construit", speciale_container_name(id), size);
    }

    Path paks() const { return folder / "Paks"; }
    Path mods() const { return *app.game.mods_dir; }
    Path moved() const { return folder / "Paks/~mods.moved"; }
    Path other() const { return folder / "ailleurs"; }

    /// Moves `path` away to `to` and puts the swap at its name, with plain calls that no fault point counts.
    void swap(const Path& path, const Path& to, Swap swap) const {
        fs::rename(path, to);
        if (swap == Swap::LinkIntoTheGame) {
            fs::create_directory_symlink(paks(), path);
        } else {
            fs::create_directories(other());
            fs::create_directory_symlink(other(), path);
        }
    }

    /// The game's own folder, and the other folder unless it may be the one checked, hold only what they held before.
    void expect_nothing_of_ours_elsewhere(std::string_view label, bool other_may_be_checked = false) const {
        std::vector<std::string> in_paks;
        for (const Path& file : must(list_folder(paks()))) in_paks.push_back(path_text(file.filename()));
        std::erase_if(in_paks, [](std::string_view name) { return name.starts_with("~mods"); });
        EXPECT_EQ(join(in_paks, " "), "brix_s_brixz_P.utoc global.utoc") << label;
        std::vector<std::string> in_other;
        for (const Path& file : list_folder(other()).value_or(std::vector<Path>())) {
            in_other.push_back(path_text(file.filename()));
        }
        EXPECT_TRUE(other_may_be_checked || join(in_other, " ") == "brix_s_brixz_P.utoc") << label;
    }
};

/// Runs `operation` once for each file operation that it makes, `at` run just before that operation, until one run
/// ends before it: each point at which Stagewright may be waiting when another program acts.
void at_each_point(const std::function<std::unique_ptr<Scene>()>& prepare,
                   const std::function<void(Scene&, uint64_t)>& at,
                   const std::function<void(Scene&, const std::string&)>& operation) {
    for (uint64_t point = 1;; ++point) {
        const std::unique_ptr<Scene> scene = prepare();
        // Names of ours in the game and in the other folder, which nothing may remove either.
        scene->folder.write("Paks/brix_s_brixz_P.utoc", "game");
        scene->folder.write("ailleurs/brix_s_brixz_P.utoc", "other");
        marl::arm_file_faults({.before = [&](uint64_t number) {
            if (number == point) at(*scene, point);
        }});
        operation(*scene, format("point {}", point));
        const uint64_t counted = marl::file_operations_counted();
        marl::disarm_file_faults();
        if (point > counted) {
            EXPECT_GT(point, 5U);
            return;
        }
    }
}

std::unique_ptr<Scene> installed() {
    auto scene = std::make_unique<Scene>();
    EXPECT_EQ(scene->post("jeu/installer").status, 200);
    scene->build("a", 5000);
    return scene;
}

/// Whether `folder` holds the install of the present build of "a".
bool holds_present_build(const Scene& scene, const Path& folder) {
    const auto placed = read_file(folder / "brix_s_brixa_P.ucas");
    const auto marker = read_install_marker(folder);
    return placed && marker && marker->claims("brix_s_brixa_P.ucas") &&
           *placed == must(read_file(scene.folder / "speciales/a/construit/brix_s_brixa_P.ucas"));
}

TEST(SwappedMods, TheInstallPlacesEverythingInTheFolderItChecked) {
    // What stands at the name matters to nothing but the oracle: the other kind is tried during the registry run.
    for (const Swap swap : {Swap::LinkIntoTheGame}) {
        at_each_point(
            installed, [&](Scene& scene, uint64_t) { scene.swap(scene.mods(), scene.moved(), swap); },
            [&](Scene& scene, const std::string& label) {
                const Answer answer = scene.post("jeu/installer");
                const Path moved = is_folder(scene.moved()) ? scene.moved() : scene.mods();
                // Nothing in the game; and a folder put at the name before the install held it is the one checked.
                scene.expect_nothing_of_ours_elsewhere(label, swap == Swap::OtherFolder);
                const int placed = holds_present_build(scene, moved) + holds_present_build(scene, scene.other());
                EXPECT_EQ(placed, answer.status == 200 ? 1 : 0) << label << " " << answer.body.text();
                // Swapped before the registry run, which reads the folder held: refused as during it, since the
                // install's checks were of the folder at the name.
                const bool moved_before_registry =
                    answer.body["erreur"] ==
                    format("registre : {} : déplacé pendant le travail", path_text(scene.mods()));
                // The link leads to the game's Paks folder itself.
                EXPECT_TRUE(answer.status == 200 || answer.outcome() == "409 mods-est-paks" || moved_before_registry)
                    << label << " " << answer.body.text();
            });
    }
}

TEST(SwappedMods, TheFirstInstallPlacesEverythingInTheFolderItMade) {
    for (const Swap swap : {Swap::OtherFolder}) {
        at_each_point([] { return std::make_unique<Scene>(); },
                      [&](Scene& scene, uint64_t) {
                          if (is_folder(scene.mods())) scene.swap(scene.mods(), scene.moved(), swap);
                      },
                      [&](Scene& scene, const std::string& label) {
                          const Answer answer = scene.post("jeu/installer");
                          scene.expect_nothing_of_ours_elsewhere(label);
                          if (answer.status != 200) return;
                          const Path placed = is_folder(scene.moved()) ? scene.moved() : scene.mods();
                          EXPECT_TRUE(read_install_marker(placed).value().claims("brix_s_brixa_P.utoc")) << label;
                      });
    }
}

/// `brix registry` reads ~mods by its name: the tables it merged came from whatever the swap put there, so the install
/// places none of it, in either folder.
TEST(SwappedMods, DuringTheRegistryRunTheInstallIsRefusedAndPlacesNothing) {
    for (const Swap swap : {Swap::LinkIntoTheGame, Swap::OtherFolder}) {
        const auto scene = installed();
        scene->folder.write("Paks/brix_s_brixz_P.utoc", "game");
        scene->folder.write("ailleurs/brix_s_brixz_P.utoc", "other");
        const Bytes earlier = must(read_file(scene->mods() / "brix_s_brixa_P.ucas"));
        // As `brix registry`, which writes its registry anew into its folder ($3), while another program moves ~mods
        // away and puts the swap at its name.
        const std::string target = path_text(swap == Swap::LinkIntoTheGame ? scene->paks() : scene->other());
        const Path brix = scene->folder.write(
            "brix-swapping", format("#!/bin/sh\nfor f in \"$3\"/zz_brix_registry_9999_P.*; do cp \"$f\" \"$f.new\" && "
                                    "mv \"$f.new\" \"$f\"; done\nmv '{0}' '{0}.moved' && ln -s '{1}' '{0}'\n",
                                    path_text(scene->mods()), target));
        fs::permissions(brix, fs::perms::owner_all);
        scene->app.brix_exe = brix;
        const Answer answer = scene->post("jeu/installer");
        EXPECT_EQ(answer.status, 500) << answer.body.text();
        EXPECT_NE(answer.body.text().find(path_text(scene->mods()) + " : déplacé pendant le travail"),
                  std::string::npos)
            << answer.body.text();
        scene->expect_nothing_of_ours_elsewhere("registry");
        EXPECT_EQ(must(read_file(scene->moved() / "brix_s_brixa_P.ucas")), earlier);
    }
}

TEST(SwappedMods, TheUninstallAndTheRemovalModeRemoveOnlyFromTheFolderTheyChecked) {
    for (const bool removal_mode : {false, true}) {
        for (const Swap swap : {removal_mode ? Swap::OtherFolder : Swap::LinkIntoTheGame}) {
            at_each_point(
                installed, [&](Scene& scene, uint64_t) { scene.swap(scene.mods(), scene.moved(), swap); },
                [&](Scene& scene, const std::string& label) {
                    const auto answer = removal_mode
                                            ? uninstall_from_game(scene.mods(), std::nullopt, *scene.app.stage_library)
                                            : LibraryResult<Json>(scene.post("jeu/desinstaller").body);
                    ASSERT_TRUE(answer) << label;
                    EXPECT_EQ((*answer)["retires"], 6) << label << " " << answer->text();
                    scene.expect_nothing_of_ours_elsewhere(label);
                    const Path held = is_folder(scene.moved()) ? scene.moved() : scene.mods();
                    EXPECT_EQ(list_folder(held).value_or(std::vector<Path>()), std::vector<Path>()) << label;
                });
        }
    }
}

/// An install of a bigger build "a" cut short once its switch is recorded, which the next start finishes.
std::unique_ptr<Scene> cut_in_its_switch() {
    static uint64_t first_cut = 1;  // the first point that leaves the journal, found once
    for (uint64_t point = first_cut; point < 200; ++point) {
        auto scene = installed();
        marl::arm_file_faults({.fail_at = point, .and_after = true});
        std::ignore = scene->post("jeu/installer");
        marl::disarm_file_faults();
        first_cut = point;
        if (is_file(scene->mods() / ".brix-installe.json.bascule")) return scene;
    }
    return nullptr;
}

TEST(SwappedMods, TheRecoveryAtTheStartFinishesOnlyInTheFolderItChecked) {
    ASSERT_TRUE(cut_in_its_switch());
    for (const Swap swap : {Swap::LinkIntoTheGame}) {
        at_each_point(
            cut_in_its_switch, [&](Scene& scene, uint64_t) { scene.swap(scene.mods(), scene.moved(), swap); },
            [&](Scene& scene, const std::string& label) {
                EXPECT_EQ(recover_mods_at_start(scene.mods(), scene.app.game.paks_dir),
                          "installation ou désinstallation interrompue, finie")
                    << label;
                scene.expect_nothing_of_ours_elsewhere(label);
                const Path held = is_folder(scene.moved()) ? scene.moved() : scene.mods();
                EXPECT_EQ(must(read_file(held / "brix_s_brixa_P.ucas")).size(),
                          must(file_info(scene.folder / "speciales/a/construit/brix_s_brixa_P.ucas")).size)
                    << label;
                EXPECT_FALSE(is_file(held / ".brix-installe.json.bascule")) << label;
            });
    }
}

TEST(SwappedBuildFolder, TheInstallCopiesTheBuildThatItCheckedAndLocked) {
    const auto with_an_older_build_beside = [] {
        auto scene = installed();
        // An older build of "a", such as the one placed already, in a folder that a link may lead to.
        write_container(scene->other(), "brix_s_brixa_P", 10);
        return scene;
    };
    at_each_point(
        with_an_older_build_beside,
        [](Scene& scene, uint64_t) {
            const Path construit = scene.folder / "speciales/a/construit";
            fs::rename(construit, scene.folder / "speciales/a/construit.moved");
            fs::create_directory_symlink(scene.other(), construit);
        },
        [](Scene& scene, const std::string& label) {
            const Answer answer = scene.post("jeu/installer");
            const Bytes placed = must(read_file(scene.mods() / "brix_s_brixa_P.ucas"));
            const Path moved = scene.folder / "speciales/a/construit.moved";
            const Path checked = is_folder(moved) ? moved : scene.folder / "speciales/a/construit";
            if (answer.status == 200) {
                EXPECT_EQ(placed, must(read_file(checked / "brix_s_brixa_P.ucas"))) << label;
                EXPECT_EQ(read_install_marker(scene.mods()).value().octets.at("brix_s_brixa_P.ucas"), placed.size())
                    << label;
            } else {
                // Refused, naming the folder, and the game keeps what it had.
                EXPECT_TRUE(answer.body["erreur"].as_string().value_or("").contains("construit")) << label;
                EXPECT_EQ(placed, must(read_file(scene.other() / "brix_s_brixa_P.ucas"))) << label;
            }
        });
}

TEST(SwappedBuildFolder, TheStartClearsNoTemporaryFileBehindALink) {
    Scene scene;
    const Path construit = scene.folder / "speciales/a/construit";
    fs::rename(construit, scene.folder / "speciales/a/construit.moved");
    // A file named as a build cut short leaves one, in a folder that is not the stage's.
    const FileSet set = build_file_set(*named_stage(*scene.app.stage_library, "a"));
    const Path left = scene.folder.write("ailleurs/" + set.members[0].temporary, "theirs");
    fs::create_directory_symlink(scene.other(), construit);
    clear_library_leftovers(*scene.app.stage_library);
    recover_unless_held(construit, set);
    EXPECT_TRUE(is_file(left));
    EXPECT_FALSE(link_info(scene.other() / ".brix-verrou"));
}

/// Another program swaps a folder that `brix` is to write into for a link to a folder elsewhere, once Stagewright has
/// checked it and before `brix` opens it: `brix` writes into the folder that was checked all the same, nothing goes
/// behind the link, and the job or the install fails, naming what stands at the name. What `brix` printed names the
/// folder as it always did.
TEST(SwappedBeforeBrix, NothingIsWrittenBehindTheLink) {
    struct Case {
        std::string_view request;
        std::string_view swapped;  ///< in the library
        std::string_view written;  ///< the folder that `brix` writes, in the library
    };
    const Case cases[] = {
        {"speciales/b/route", "b/route", "b/route"},
        {"speciales/b/construire", "b/construit", "b/construit"},
        {"speciales/b/construire", "b", "b/construit"},
        {"jeu/installer", ".jeu/registre", ".jeu/registre"},
    };
    for (const Case& test : cases) {
        Scene scene;
        const Path library = scene.folder / "speciales";
        const Json plan = json(must(read_text_file(source_file("examples") / "plan-2km.json")));
        scene.finished_job(scene.post("speciales", Json::object({{"nom", "b"}, {"plan", plan}})).body["travail"]);
        scene.folder.write("speciales/b/route/route.json", "{}");
        fs::create_directories(library / "b/construit");
        for (const char* inside : {"route", "construit", "registre"}) fs::create_directories(scene.other() / inside);

        // As `brix`, once another program has swapped the folder: it writes into its output folder and says so.
        const Path swapped = library / to_path(test.swapped);
        const Path brix = scene.folder.write(
            "brix-swapped", format("#!/bin/sh\nmv '{0}' '{0}.moved' && ln -s '{1}' '{0}'\n"
                                   "case \"$1\" in route) out=$5 ;; stage) out=$4 ;; registry) out=$3 ;; esac\n"
                                   "echo new > \"$out/brix-wrote\" && echo \"écrit : $out/brix-wrote\"\n",
                                   path_text(swapped), path_text(scene.other())));
        fs::permissions(brix, fs::perms::owner_all);
        scene.app.brix_exe = brix;
        scene.app.job_table = std::make_shared<JobTable>(brix, std::vector<std::string>());

        const Answer answer = scene.post(test.request);
        const std::string said = path_text(swapped) + " : un lien, pas un dossier";
        if (test.request == "jeu/installer") {
            EXPECT_EQ(answer.status, 500) << test.swapped;
            EXPECT_TRUE(answer.body.text().contains(said)) << answer.body.text();
        } else {
            const Json job = scene.finished_job(answer.body["travail"]);
            EXPECT_EQ(job["etat"], "echec") << test.swapped;
            const Json& journal = job["journal"];
            EXPECT_EQ(journal[journal.size() - 1], said) << job.text();
            const std::string written = "écrit : " + path_text(library / to_path(test.written) / "brix-wrote");
            EXPECT_TRUE(std::ranges::count(*journal.as_array(), Json(written))) << job.text();
        }
        for (const auto& entry : fs::recursive_directory_iterator(scene.other())) {
            EXPECT_TRUE(entry.is_directory()) << test.swapped << ": " << path_text(entry.path());
        }
        const Path moved =
            with_suffix(swapped, ".moved") / to_path(test.written).lexically_relative(to_path(test.swapped));
        EXPECT_EQ(read_text_file(moved / "brix-wrote").value_or(""), "new\n") << test.swapped;
    }
}

/// A scene where no install was made yet: neither ".jeu" nor ".jeu/registre" stands in the library.
std::unique_ptr<Scene> before_first_install() {
    auto scene = std::make_unique<Scene>();
    // As `brix registry`, which writes the registry into its folder ($3).
    const Path registry = scene->folder / "registre";
    fs::rename(scene->folder / "speciales/.jeu/registre", registry);
    fs::remove_all(scene->folder / "speciales/.jeu");
    const Path brix =
        scene->folder.write("brix-registry", format("#!/bin/sh\ncp '{}'/* \"$3\"\n", path_text(registry)));
    fs::permissions(brix, fs::perms::owner_all);
    scene->app.brix_exe = brix;
    return scene;
}

/// The first install, before which neither ".jeu" nor ".jeu/registre" stands in the library: a link that another
/// program puts at either name before the install would make it, into the game or another folder, or the game's Paks
/// folder mounted there, which no link rule sees, takes neither the list of stages nor the registry. The install
/// refuses in the row's words whenever something was put there, and is whole otherwise.
TEST(SwappedWorkFolders, AnythingPutBeforeTheFirstInstallMadeThemTakesNothing) {
    struct Row {
        const char* what;
        /// Puts something at `name`, which does not stand; false when it could not.
        std::function<bool(Scene&, const Path& name)> put;
        const char* refusal;  ///< the end of the install's error
    };
    std::optional<test::BindMount> mount;
    std::string why_not;
    const Row rows[] = {
        {"a link into the game",
         [](Scene& scene, const Path& name) {
             fs::create_directory_symlink(scene.paks(), name);
             return true;
         },
         " : un lien, pas un dossier"},
        {"a link to another folder",
         [](Scene& scene, const Path& name) {
             fs::create_directories(scene.other());
             fs::create_directory_symlink(scene.other(), name);
             return true;
         },
         " : un lien, pas un dossier"},
        {"the game mounted",
         [&](Scene& scene, const Path& name) {
             fs::create_directory(name);
             mount = test::BindMount::make(scene.paks(), name, why_not);
             return mount.has_value();
         },
         " est dans le dossier du jeu"},
    };
    for (const Row& row : rows) {
        bool put = false;
        at_each_point(
            before_first_install,
            [&](Scene& scene, uint64_t) {
                const Path work = scene.folder / "speciales/.jeu";
                for (const Path& name : {work, work / "registre"}) {
                    if (fs::exists(fs::symlink_status(name))) continue;
                    put = row.put(scene, name);
                    return;
                }
            },
            [&](Scene& scene, const std::string& label) {
                const Answer answer = scene.post("jeu/installer");
                mount.reset();
                scene.expect_nothing_of_ours_elsewhere(label);
                const std::string refused = std::string("refused with") + row.refusal;
                const std::string error(answer.body["erreur"].as_string().value_or(""));
                const std::string got = answer.status == 200           ? "200"
                                        : error.ends_with(row.refusal) ? refused
                                                                       : answer.outcome() + " " + error;
                const std::string wanted = put ? refused : "200";
                EXPECT_EQ(got, wanted) << row.what << ", " << label << ": " << answer.body.text();
                put = false;
            });
    }
    if (!why_not.empty()) GTEST_SKIP() << "no bind mount here: " << why_not;
}

/// A first install that fails once it has made ~mods (the registry that it is given does not read) takes away the
/// folders that its own calls made, those alone, by what they are and not by their names.
TEST(FailedFirstInstall, TakesAwayOnlyTheFoldersItMade) {
    struct Case {
        std::string label;
        std::function<bool(Scene&)> meanwhile;  // while the install waits; whether it did anything
        std::vector<std::string> staying;       // folders that were not the install's
    };
    const std::vector<Case> cases = {
        {"nothing", [](Scene&) { return false; }, {}},
        {"a parent made by another meanwhile",
         [](Scene& scene) { return fs::create_directories(scene.folder / "Paks/jeu"); },
         {"Paks/jeu"}},
        {"another's folder put at ~mods's name",
         [](Scene& scene) {
             // While the install works in it, not in the two calls of its removal (which no system call closes).
             if (!link_info(scene.folder / "Paks/jeu/~mods/.brix-verrou")) return false;
             fs::rename(scene.folder / "Paks/jeu/~mods", scene.folder / "Paks/jeu/~mods.moved");
             return fs::create_directory(scene.folder / "Paks/jeu/~mods");
         },
         {"Paks/jeu/~mods"}},
        {"another's folder put at a made parent's name",
         [](Scene& scene) {
             if (!link_info(scene.folder / "Paks/jeu/~mods/.brix-verrou")) return false;
             fs::rename(scene.folder / "Paks/jeu", scene.folder / "Paks/jeu.moved");
             return fs::create_directory(scene.folder / "Paks/jeu");
         },
         {"Paks/jeu"}},
    };
    for (const Case& each : cases) {
        for (uint64_t point = 1;; ++point) {
            Scene scene;
            scene.app.game.mods_dir = scene.folder / "Paks/jeu/~mods";
            must(remove_file(scene.folder / "speciales/.jeu/registre" / to_path(registry + ".utoc")));
            scene.folder.write("speciales/.jeu/registre/" + registry + ".utoc", "pas un sommaire");
            bool acted = false;
            marl::arm_file_faults({.before = [&](uint64_t number) {
                if (number == point) acted = each.meanwhile(scene);
            }});
            const Answer answer = scene.post("jeu/installer");
            const uint64_t counted = marl::file_operations_counted();
            marl::disarm_file_faults();
            const std::string label = format("{}, point {}", each.label, point);
            EXPECT_NE(answer.status, 200) << label;
            for (const std::string& folder : each.staying) {
                EXPECT_TRUE(!acted || is_folder(scene.folder / folder)) << label << " " << folder;
            }
            EXPECT_TRUE((acted && !each.staying.empty()) || !is_folder(scene.folder / "Paks/jeu")) << label;
            EXPECT_FALSE(link_info(scene.folder / "Paks/jeu/~mods.moved/.brix-verrou")) << label;
            EXPECT_FALSE(link_info(scene.folder / "Paks/jeu.moved/~mods")) << label;
            if (point > counted) break;
        }
    }
}

/// ~mods made by another program while the first install waits: the install did not make it, and its uninstall keeps
/// it.
TEST(FirstInstall, CallsMadeByItOnlyAModsThatItsOwnCallMade) {
    for (uint64_t point = 1;; ++point) {
        Scene scene;
        bool acted = false;
        marl::arm_file_faults({.before = [&](uint64_t number) {
            if (number == point && !is_folder(scene.mods())) acted = fs::create_directory(scene.mods());
        }});
        const Answer answer = scene.post("jeu/installer");
        const uint64_t counted = marl::file_operations_counted();
        marl::disarm_file_faults();
        const std::string label = format("point {}", point);
        ASSERT_EQ(answer.status, 200) << label << " " << answer.body.text();
        EXPECT_EQ(read_install_marker(scene.mods()).value().cree, !acted) << label;
        EXPECT_EQ(scene.post("jeu/desinstaller").body["retires"], 6) << label;
        EXPECT_EQ(is_folder(scene.mods()), acted) << label;
        if (point > counted) break;
    }
}

}  // namespace
}  // namespace brix::app

#endif
