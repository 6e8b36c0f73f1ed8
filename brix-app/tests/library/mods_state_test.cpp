#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "brix-app/library/marker.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-iostore/container_set.hpp"
#include "tests/support/mounts.hpp"

namespace brix::app {
namespace {

void write_container(const Path& folder, std::string_view name, size_t size) {
    must(create_folders(folder));
    must(marl::iostore::write_container_set(folder, name, "../../../", [&](marl::iostore::ContainerWriter& writer) {
        return writer.add_chunk({.id = 7, .type = marl::iostore::ChunkType::BulkData}, std::nullopt, Bytes(size, 1));
    }));
}

std::string words(std::errc code) { return std::make_error_code(code).message(); }

/// A ~mods that is no folder, or that fills up during the copy: the install answers in the words of its step, naming
/// the path, and the uninstall has nothing of ours to remove there, nor the game's status a damaged marker to tell.
TEST(ModsState, IsAnsweredInTheWordsOfTheStepThatMeetsIt) {
    struct Case {
        std::string_view kind;
        std::string_view outcome;
        std::function<std::string(const Path& mods)> erreur;
    };
    const Case cases[] = {
        {"file", "500 ecriture",
         [](const Path& mods) { return format("{} : {}", path_text(mods), words(std::errc::not_a_directory)); }},
#ifdef __linux__
        {"pipe", "500 ecriture",
         [](const Path& mods) { return format("{} : {}", path_text(mods), words(std::errc::not_a_directory)); }},
        {"full", "500 copie",
         [](const Path& mods) {
             return format("copie de brix_s_brixa_P.ucas : {} : {}", path_text(mods / "brix_s_brixa_P.ucas.brix-tmp"),
                           words(std::errc::no_space_on_device));
         }},
#endif
    };
    for (const auto& [kind, outcome, erreur] : cases) {
        TestApp scene;
        write_container(scene.folder / "speciales/a/construit", speciale_container_name("a"), 1 << 20);
        write_container(scene.folder / "speciales/.jeu/registre", registry_container_name, 10);
        const Path mods = *scene.app.game.mods_dir;
        std::optional<BindMount> disk;
        if (kind == "file") must(write_file(mods, std::string("x")));
#ifdef __linux__
        if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(mods.c_str(), 0600), 0);
        }
        if (kind == "full") {
            must(create_folders(mods));
            std::string why_not;
            disk = BindMount::small_disk(mods, 256 << 10, why_not);
            if (!disk) GTEST_SKIP() << why_not;
        }
#endif
        const Answer installed = scene.post("jeu/installer");
        EXPECT_EQ(installed.outcome(), outcome) << kind;
        const std::string said(installed.body["erreur"].as_string().value_or(""));
        if (on_windows) {
            // The system's words are its own there.
            EXPECT_EQ(said.substr(0, said.find(": ") + 2), erreur(mods).substr(0, erreur(mods).find(": ") + 2)) << kind;
        } else {
            EXPECT_EQ(said, erreur(mods)) << kind;
        }
        EXPECT_EQ(scene.post("jeu/desinstaller").outcome(), "200") << kind;
        // No marker can stand in a ~mods that is no folder: there is no install to warn of.
        EXPECT_TRUE(scene.get("jeu").body["alerte"].is_null()) << kind << ": " << scene.get("jeu").body.text();
    }
}

}  // namespace
}  // namespace brix::app
