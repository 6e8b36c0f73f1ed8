#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "brix-app/library/marker.hpp"
#include "brix-app/library/mods_set.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/container_set.hpp"
#include "tests/support/mounts.hpp"

namespace brix::app {
namespace {

const std::string registry(registry_container_name);

void write_container(const Path& folder, std::string_view name, size_t size) {
    must(create_folders(folder));
    must(marl::iostore::write_container_set(folder, name, "../../../", [&](marl::iostore::ContainerWriter& writer) {
        return writer.add_chunk({.id = 7, .type = marl::iostore::ChunkType::BulkData}, std::nullopt, Bytes(size, 1));
    }));
}

/// Stage "a" built, the registry ready where `brix` would write it, and the two installed once. Copied from the first
/// such scene, which spares each case the install's flushes.
struct Installed : TestApp {
    Installed() {
        static const Installed* const first = new Installed(0);
        // File by file: the C++ library of Windows will not copy a folder tree over one that stands.
        for (const std::string_view part : {"Paks", "speciales"}) {
            const Path from = first->folder / part;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(from)) {
                const Path to = folder / part / entry.path().lexically_relative(from);
                if (entry.is_directory()) {
                    std::filesystem::create_directories(to);
                } else {
                    std::filesystem::create_directories(to.parent_path());
                    std::filesystem::remove(to);  // which that library's copy will not replace either
                    std::filesystem::copy_file(entry.path(), to);
                }
            }
        }
    }
    explicit Installed(int /*first*/) {
        build(10);
        write_container(folder / "speciales/.jeu/registre", registry, 10);
        EXPECT_EQ(post("jeu/installer").outcome(), "200");
    }
    void build(size_t size) const {
        write_container(folder / "speciales/a/construit", speciale_container_name("a"), size);
    }
    [[nodiscard]] const Path& mods() const { return *app.game.mods_dir; }
};

/// What a folder holds, each entry by its kind and its bytes or where it leads.
std::map<std::string, std::string> snapshot(const Path& folder) {
    std::map<std::string, std::string> entries;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = path_text(entry.path().filename());
        const auto status = entry.symlink_status();
        if (std::filesystem::is_symlink(status)) {
            entries[name] = "link " + path_text(std::filesystem::read_symlink(entry.path()));
        } else if (std::filesystem::is_directory(status)) {
            entries[name] = "folder";
        } else if (std::filesystem::is_regular_file(status)) {
            entries[name] = "file " + read_text_file(entry.path()).value_or("?");
        } else {
            entries[name] = "other";
        }
    }
    return entries;
}

/// Every name of ours in ~mods: the containers' files and their temporary files, the marker, the journal of a switch,
/// their temporary files, and the lock.
std::vector<std::string> our_names() {
    std::vector<std::string> names;
    for (const std::string& base : {std::string("brix_s_brixa_P"), registry}) {
        for (const auto extension : container_extensions) {
            names.push_back(base + std::string(extension));
            names.push_back(temporary_of(names.back()));
        }
    }
    for (const std::string_view name :
         {".brix-installe.json", ".brix-installe.json.tmp", ".brix-installe.json.brix-tmp",
          ".brix-installe.json.bascule", ".brix-installe.json.bascule.tmp", ".brix-verrou"}) {
        names.emplace_back(name);
    }
    return names;
}

using Plant = std::function<void(const Path& at, const Path& theirs)>;

/// What somebody may leave at a name where a plain file of ours belongs. `theirs` is another's file elsewhere.
std::vector<std::pair<std::string, Plant>> odd_things() {
    std::vector<std::pair<std::string, Plant>> kinds = {
        {"folder", [](const Path& at, const Path&) { must(create_folders(at / "x")); }},
    };
#ifndef _WIN32
    kinds.emplace_back("pipe", [](const Path& at, const Path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); });
    kinds.emplace_back("link", [](const Path& at, const Path& theirs) { std::filesystem::create_symlink(theirs, at); });
    kinds.emplace_back("dangling link", [](const Path& at, const Path& theirs) {
        std::filesystem::create_symlink(theirs.parent_path() / "nulle-part", at);
    });
    if (::geteuid() != 0) {  // which reads every file
        kinds.emplace_back("unreadable", [](const Path& at, const Path&) {
            must(write_file(at, std::string("x")));
            ASSERT_EQ(::chmod(at.c_str(), 0), 0);
        });
    }
#endif
    return kinds;
}

TEST(ModsNames, AnythingAtOneOfOursGetsAClearAnswerAndLosesNothing) {
    for (const std::string_view operation : {"install", "uninstall", "start"}) {
        for (const auto& [kind, plant] : odd_things()) {
            for (const std::string& name : our_names()) {
                const std::string label = format("{} {} {}", operation, kind, name);
                Installed scene;
                scene.build(5000);  // so that the install has something to copy
                const Path theirs = scene.folder.write("theirs.txt", "theirs");
                must(remove_tree(scene.mods() / to_path(name)));
                plant(scene.mods() / to_path(name), theirs);
                const auto before = snapshot(scene.mods());

                Answer answer{.status = 200};
                std::string message;
                if (operation == "start") {
                    message = recover_mods_at_start(scene.mods(), scene.app.game.paks_dir).value_or("");
                } else {
                    answer = scene.post(operation == "install" ? "jeu/installer" : "jeu/desinstaller");
                    message = answer.body["erreur"].as_string().value_or("");
                }
                EXPECT_EQ(must(read_text_file(theirs)), "theirs") << label;
                if (answer.status >= 400) {
                    // A folder at a container's name is refused before any call to the system, in our own words.
                    if (kind == "folder" && operation == "install" && !name.starts_with(".")) {
                        EXPECT_TRUE(message.contains("un dossier, pas un fichier")) << label << ": " << message;
                    }
                    EXPECT_NE(answer.body["code"].as_string().value_or(""), "") << label;
                    EXPECT_TRUE(message.contains(name)) << label << ": " << message;
                    // A journal that no switch wrote goes with the temporary files, once, as it says.
                    if (!name.contains(".bascule")) {
                        EXPECT_EQ(snapshot(scene.mods()), before) << label;
                    }
                }
                // Once the thing is taken away, the uninstall has the whole way out. A marker taken away leaves what
                // it claimed to its owner.
                if (name == install_marker_name) continue;
                must(remove_tree(scene.mods() / to_path(name)));
                EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), "200") << label;
                EXPECT_FALSE(is_folder(scene.mods())) << label;
            }
        }
    }
}

TEST(ModsPlace, RefusedIsNeverMade) {
    Installed scene;
    scene.folder.write("Jeu/Content/Paks/global.utoc", "the game's");
    scene.app.game.paks_dir = scene.folder / "Jeu/Content/Paks";
    for (const std::string_view place : {"Jeu/Content/sous/~mods", "Jeu/sous/~mods"}) {
        scene.app.game.mods_dir = scene.folder / place;
        EXPECT_EQ(scene.post("jeu/installer").outcome(), "409 mods-dans-le-jeu") << place;
        EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), "200") << place;
        EXPECT_EQ(recover_mods_at_start(scene.app.game.mods_dir, scene.app.game.paks_dir), std::nullopt) << place;
        EXPECT_FALSE(is_folder(scene.folder / "Jeu/Content/sous")) << place;
        EXPECT_FALSE(is_folder(scene.folder / "Jeu/sous")) << place;
    }
}

#ifdef __linux__
/// A folder of the game mounted elsewhere, at whatever depth, is the game's by that path too: a ~mods there is refused
/// as in the folder itself, and so is a folder of the game by its own path when the Paks folder is given through a
/// mount; ~mods in the Paks folder, or beside the game, is taken by any path.
TEST(ModsPlace, IsJudgedOnTheFolderWhateverPathLeadsToIt) {
    Installed scene;
    scene.folder.write("Jeu/Content/Paks/global.utoc", "the game's");
    scene.folder.write("Jeu/Binaries/Win64/Jeu.exe", "the game's");
    const Path paks = scene.folder / "Jeu/Content/Paks";
    scene.app.game.paks_dir = paks;
    for (const std::string_view made : {"Jeu/Content/y", "Jeu/Binaries/Win64/x", "ailleurs"}) {
        must(create_folders(scene.folder / made));
    }
    std::vector<test::BindMount> mounts;
    /// `from` mounted at the new folder "lien-{at}".
    const auto bind = [&](const Path& from, std::string_view at) {
        const Path point = scene.folder / format("lien-{}", at);
        must(create_folders(point));
        std::string why_not;
        auto bound = test::BindMount::make(from, point, why_not);
        if (bound) mounts.push_back(std::move(*bound));
        return bound ? point : Path();
    };
    const Path paks_bind = bind(paks, "paks");
    if (paks_bind.empty()) GTEST_SKIP() << "no bind mount here, which takes the right to mount";
    const Path content_bind = bind(paks.parent_path(), "content");
    const Path deeper_bind = bind(scene.folder / "Jeu/Binaries/Win64/x", "x");
    const Path refused[] = {
        paks_bind,
        content_bind,
        content_bind / "Paks",
        content_bind / "sous/~mods",
        bind(scene.folder / "Jeu/Content/y", "y"),
        bind(scene.folder / "Jeu/Binaries/Win64", "win64"),
        deeper_bind,
        deeper_bind / "~mods",
        bind(deeper_bind, "x-de-x"),
    };
    const std::string marker = R"({"cree":false,"fichiers":["global.utoc"],"speciales":[],"date":0,"build":"102"})";
    for (const Path& mods : refused) {
        scene.app.game.mods_dir = mods;
        // The game's Paks folder itself, by a mount, is told as such.
        const std::string_view outcome =
            mods == paks_bind || mods == content_bind / "Paks" ? "409 mods-est-paks" : "409 mods-dans-le-jeu";
        EXPECT_EQ(scene.post("jeu/installer").outcome(), outcome) << path_text(mods);
        if (is_folder(mods)) {
            must(write_file(mods / to_path(install_marker_name), marker));
            EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), outcome) << path_text(mods);
            must(remove_file(mods / to_path(install_marker_name)));
        }
        EXPECT_EQ(must(read_text_file(paks / "global.utoc")), "the game's") << path_text(mods);
    }
    // The game's Paks folder given through a mount of it: the game's folders by their own paths are the game's.
    scene.app.game.paks_dir = paks_bind;
    for (const std::string_view mods : {"Jeu/Content/y", "Jeu/Binaries/Win64/x/~mods", "Jeu/Content/Paks"}) {
        scene.app.game.mods_dir = scene.folder / mods;
        EXPECT_EQ(scene.post("jeu/installer").outcome(),
                  mods == "Jeu/Content/Paks" ? "409 mods-est-paks" : "409 mods-dans-le-jeu")
            << mods;
    }
    scene.app.game.paks_dir = paks;
    EXPECT_FALSE(is_folder(paks.parent_path() / "sous"));
    EXPECT_FALSE(is_folder(scene.folder / "Jeu/Binaries/Win64/x/~mods"));
    EXPECT_EQ(folder_contents(scene.folder / "Jeu/Binaries/Win64/x"), (std::map<std::string, Bytes>{}));
    // Through the mount, ~mods in the Paks folder is where it belongs; and beside the game, or in the folder that holds
    // it, ~mods lies outside the game.
    const std::pair<Path, Path> taken[] = {
        {paks_bind / "~mods", paks / "~mods"},
        {bind(scene.folder / "ailleurs", "ailleurs") / "~mods", scene.folder / "ailleurs/~mods"},
        {bind(scene.folder.path(), "dossier") / "~mods", scene.folder / "~mods"},
    };
    for (const auto& [mods, lies] : taken) {
        scene.app.game.mods_dir = mods;
        EXPECT_EQ(scene.post("jeu/installer").outcome(), "200") << path_text(mods);
        EXPECT_TRUE(is_file(lies / "brix_s_brixa_P.utoc")) << path_text(mods);
        EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), "200") << path_text(mods);
    }
}

/// ~mods and a stage's build folder made one folder, by a mount either way round or by ~mods given as that folder:
/// what the install would lock, read and copy there lies in the game's ~mods, and it refuses, naming the build folder
/// as a folder of the stage in the game, as every other writer into the stage's folders does, rather than as a job or
/// an install under way; nothing changes there.
TEST(ModsPlace, AtAStagesBuildFolderIsRefusedAsTheStageInTheGame) {
    enum class Way { mods_mounted_at_build, build_mounted_at_mods, mods_named_build };
    for (const Way way : {Way::mods_named_build, Way::mods_mounted_at_build, Way::build_mounted_at_mods}) {
        Installed scene;
        must(remove_tree(*scene.app.game.mods_dir));
        const Path build = scene.folder / "speciales/a/construit";
        if (way == Way::mods_named_build) scene.app.game.mods_dir = build;
        const Path mods = *scene.app.game.mods_dir;
        must(create_folders(mods));
        std::string why_not;
        std::optional<test::BindMount> mount;
        if (way == Way::mods_mounted_at_build) {
            // The build that `brix` wrote through the mount lies in ~mods.
            must(remove_tree(build));
            must(create_folders(build));
            mount = test::BindMount::make(mods, build, why_not);
            if (mount) scene.build(10);
        } else if (way == Way::build_mounted_at_mods) {
            mount = test::BindMount::make(build, mods, why_not);
        }
        if (way != Way::mods_named_build && !mount) GTEST_SKIP() << "no bind mount here: " << why_not;
        // As `brix stage` leaves its build folder.
        scene.folder.write("speciales/a/construit/.brix-verrou", "");
        const auto before = folder_contents(mods);
        const Answer refused = scene.post("jeu/installer");
        const int which = static_cast<int>(way);
        EXPECT_EQ(refused.outcome(), "500 bibliotheque") << which << ": " << refused.body.text();
        EXPECT_EQ(refused.body["raison"]["code"], "dans-le-jeu") << which << ": " << refused.body.text();
        EXPECT_EQ(folder_contents(mods), before) << which;
        // The uninstall meets the same folder, whose lock file is the build's, not one of ~mods.
        const Answer unrefused = scene.post("jeu/desinstaller");
        EXPECT_EQ(unrefused.body["raison"]["code"], "dans-le-jeu") << which << ": " << unrefused.body.text();
        EXPECT_EQ(folder_contents(mods), before) << which;
    }
}

/// ~mods given as any folder of the library, with what a stage's work and a killed install leave there: the install,
/// the app's uninstall and the uninstaller's each refuse, naming it as in the game, and change nothing in it.
TEST(ModsPlace, AtAnyFolderOfTheLibraryIsRefusedByInstallAndUninstall) {
    for (const std::string_view folder :
         {"speciales/a", "speciales/a/route", "speciales/a/construit", "speciales/.jeu/registre", "speciales"}) {
        Installed scene;
        must(remove_tree(*scene.app.game.mods_dir));
        const Path mods = scene.folder / folder;
        must(create_folders(mods));
        scene.app.game.mods_dir = mods;
        scene.folder.write(format("{}/.brix-verrou", folder), "");
        scene.folder.write(format("{}/.brix-installe.json.tmp", folder), R"({"cree":true,"fichiers":[]})");
        const auto before = folder_contents(mods);
        for (const std::string_view request : {"jeu/installer", "jeu/desinstaller"}) {
            const Answer refused = scene.post(request);
            EXPECT_EQ(refused.body["raison"]["code"], "dans-le-jeu")
                << folder << ", " << request << ": " << refused.body.text();
            EXPECT_EQ(folder_contents(mods), before) << folder << ", " << request;
        }
        const auto removed = uninstall_from_game(mods, std::nullopt, *scene.app.stage_library);
        EXPECT_FALSE(removed) << folder << ": " << removed.value_or(Json()).text();
        EXPECT_EQ(folder_contents(mods), before) << folder << ", the uninstaller";
    }
}

/// Runs `call` where no file grows past `limit_bytes`: every write beyond fails as on a full disk.
template <class Call>
auto with_files_limited_to(uint64_t limit_bytes, Call call) {
    const auto earlier_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit earlier{};
    ::getrlimit(RLIMIT_FSIZE, &earlier);
    rlimit limited = earlier;
    limited.rlim_cur = limit_bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    auto result = call();
    ::setrlimit(RLIMIT_FSIZE, &earlier);
    std::signal(SIGXFSZ, earlier_handler);
    return result;
}

constexpr size_t big_bytes = 200000;

/// What the system says of a write past the size limit, which the answers give after the file they name.
const std::string too_large = std::make_error_code(std::errc::file_too_large).message();

TEST(FullDisk, AFailedFirstInstallLeavesModsAsItFoundIt) {
    for (const bool mods_existed : {false, true}) {
        // A disk too full for the library's stage list, then one that takes the marker but not the stage.
        for (const uint64_t limit : {uint64_t(0), uint64_t(big_bytes / 2)}) {
            const std::string label = format("{} {}", mods_existed, limit);
            TestApp scene;
            write_container(scene.folder / "speciales/a/construit", speciale_container_name("a"), big_bytes);
            write_container(scene.folder / "speciales/.jeu/registre", registry, 10);
            if (mods_existed) scene.folder.write("Paks/~mods/theirs.pak", "theirs");
            const auto before = snapshot(*scene.app.game.mods_dir);

            const Answer answer = with_files_limited_to(limit, [&] { return scene.post("jeu/installer"); });
            EXPECT_EQ(answer.outcome(), limit == 0 ? "500 ecriture" : "500 copie") << label;
            EXPECT_TRUE(answer.body["erreur"].as_string().value_or("").contains(too_large))
                << label << " " << answer.body.text();
            EXPECT_EQ(is_folder(*scene.app.game.mods_dir), mods_existed) << label;
            EXPECT_EQ(snapshot(*scene.app.game.mods_dir), before) << label;
            EXPECT_EQ(scene.post("jeu/installer").outcome(), "200") << label;
        }
    }
}

TEST(FullDisk, AFailedFirstInstallTakesAwayTheFoldersItMade) {
    TestApp scene;
    write_container(scene.folder / "speciales/a/construit", speciale_container_name("a"), big_bytes);
    write_container(scene.folder / "speciales/.jeu/registre", registry, 10);
    scene.app.game.mods_dir = scene.folder / "Paks/sous/dossier/~mods";
    EXPECT_EQ(with_files_limited_to(big_bytes / 2, [&] { return scene.post("jeu/installer"); }).outcome(), "500 copie");
    EXPECT_FALSE(is_folder(scene.folder / "Paks/sous"));
    EXPECT_TRUE(is_folder(scene.folder / "Paks"));
}

TEST(FullDisk, AFailedReinstallOrUninstallKeepsEveryGoodFile) {
    for (const std::string_view operation : {"jeu/installer", "jeu/desinstaller"}) {
        for (const uint64_t limit : {uint64_t(0), uint64_t(big_bytes / 2)}) {
            const std::string label = format("{} {}", operation, limit);
            Installed scene;
            scene.build(big_bytes);
            auto before = snapshot(scene.mods());
            const InstallMarker marker = read_install_marker(scene.mods()).value();

            const Answer answer = with_files_limited_to(limit, [&] { return scene.post(operation); });
            auto after = snapshot(scene.mods());
            if (operation == "jeu/desinstaller") {
                // Nothing to write but the marker's last version, which the disk takes unless it is quite full.
                EXPECT_EQ(answer.outcome(), limit == 0 ? "500 liste" : "200") << label;
                if (answer.status == 200) continue;
            } else {
                EXPECT_EQ(answer.outcome(), limit == 0 ? "500 ecriture" : "500 copie") << label;
            }
            EXPECT_TRUE(answer.body["erreur"].as_string().value_or("").contains(too_large))
                << label << " " << answer.body.text();
            // The marker may have been written again, with the same claim.
            EXPECT_EQ(read_install_marker(scene.mods()).value().fichiers, marker.fichiers) << label;
            before.erase(std::string(install_marker_name));
            after.erase(std::string(install_marker_name));
            EXPECT_EQ(after, before) << label;
            EXPECT_EQ(scene.post(operation).outcome(), "200") << label;
        }
    }
}
#endif

}  // namespace
}  // namespace brix::app
