/*
 * Builds small containers in a temporary folder, runs the brix commands on them, and compares what
 * they print, their exit codes and the files they write. The fixture gives each test a compressed
 * container named demo and an empty output folder; several tests then write another container over
 * demo, or damage its table or its data file. For a damaged table, a reading command and check are
 * run on the same container and have to give the same words. Expected counts and sizes follow from
 * the sample chunks, so the two must change together.
 */
#include <gmock/gmock.h>

#include <functional>

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/tests/fixtures.hpp"
#include "standin/codec/container.hpp"

namespace marl::iostore {
namespace {

using test::run;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

// folder has to stay ahead of utoc and out, which are made from its path before the constructor's
// body runs; the body then creates what they point to.
class ContainerCommands : public testing::Test {
protected:
    ContainerCommands() {
        must(standin::codec::write_compressed_container_set(folder.path(), "demo", game_mount_point, add_samples));
        must(create_folders(folder / "out"));
    }

    const test::TempFolder folder;
    const std::string utoc = path_text(folder / "demo.utoc");
    const std::string out = path_text(folder / "out");
};

TEST_F(ContainerCommands, TocSummarisesTheTable) {
    const Finished toc = run("brix", {"toc", utoc});
    EXPECT_THAT(toc.output, StartsWith("fichier        " + utoc + "\nversion TOC    8\nconteneur      "));
    // The counts add up to 2 + 1 + 1 = 4 chunks. 0x09 is 0x8 for the index plus 0x1 for
    // compression; the uncompressed tie.utoc of the paks test shows 0x8.
    EXPECT_THAT(toc.output, EndsWith("drapeaux       0x09 compressé indexé\n"
                                     "compression    [\"Oodle\"] (blocs de 64 Kio)\n"
                                     "morceaux       4 (0.3 Mo non compressés)\n"
                                     "  ExportBundleData             2  0.2 Mo\n"
                                     "  BulkData                     1  0.1 Mo\n"
                                     "  ContainerHeader              1  0.0 Mo\n"
                                     "montage        ../../../\n"
                                     "fichiers       2\n"));
}

TEST_F(ContainerCommands, LsFiltersAndCatCopiesBytes) {
    EXPECT_EQ(run("brix", {"ls", utoc, "My"}).output, "          10  ../../../Game/MyStage.umap\n");
    // The filter tells capitals from small letters, so this one does not find MyStage.umap.
    EXPECT_EQ(run("brix", {"ls", utoc, "my"}).output, "");
    // The slash keeps MyStage.umap from matching. At 64 Kio a block, 200 000 bytes need at least
    // four, three full ones and 3 392 bytes more, so the copy has to join blocks.
    EXPECT_TRUE(run("brix", {"cat", utoc, "/Stage.umap"}).output == as_text(sample_data(200'000, 2)));
    const Finished missing = run("brix", {"cat", utoc, "x"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.errors, format("erreur : chemin invalide : x absent du conteneur {}\n", utoc));
}

TEST_F(ContainerCommands, AContainerWithoutFilesIsListedWithANoticeAndNotRepacked) {
    // Replaces the fixture's container with one that holds no chunks; ls treats that as a notice
    // and still exits with 0.
    must(write_container_set(folder.path(), "demo", "", [](ContainerWriter&) { return Result<>(); }));
    const Finished ls = run("brix", {"ls", utoc});
    EXPECT_EQ(ls.code, 0);
    EXPECT_EQ(ls.errors, "conteneur sans index de fichiers\n");
    // Nothing can be looked for in it, as its refusals say of the container.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"repack", utoc, out}, format("repack invalide : {} : conteneur sans index", utoc)},
        {{"cat", utoc, "x"}, format("non pris en charge : {} : conteneur sans index", utoc)},
    };
    for (const auto& [arguments, refusal] : refused) {
        EXPECT_EQ(run("brix", arguments).errors, format("erreur : {}\n", refusal)) << arguments[0];
    }
}

TEST_F(ContainerCommands, PaksWalksFoldersAndSurvivesLinkCycles) {
    // x.UTOC and .utoc must not be listed: the extension counts in small letters and needs a name
    // before it. y.utoc is a folder in spite of its name, so it is entered, and the empty file
    // inside gets a row as unreadable without failing the run.
    for (const char* name : {"x.UTOC", ".utoc", "y.utoc/bad.utoc"}) folder.write(name, "");
    // The link leads back to the folder being walked; following it would turn up the same
    // containers again under ever longer paths.
    if (!on_windows) std::filesystem::create_directory_symlink(folder.path(), folder / "y.utoc/loop");
    // One file under Game/A and one under Game/B, so neither folder leads by its count; the row is
    // expected to name Game/B.
    must(write_container_set(folder.path(), "tie", game_mount_point, [](ContainerWriter& writer) -> Result<> {
        MARL_TRY(writer.add_package(1, "../../../Game/A/deep/a", {}, {}));
        return writer.add_package(2, "../../../Game/B/b", {}, {});
    }));
    const Finished paks = run("brix", {"paks", path_text(folder.path())});
    EXPECT_EQ(paks.code, 0);
    EXPECT_EQ(replace_all(paks.output, "\\", "/"),
              "conteneur                                    ver  drap fichiers      taille  premier dossier\n"
              "demo.utoc                                      8   0x9       2      0.3 Mo  Game (2)\n"
              "tie.utoc                                       8   0x8       2      0.0 Mo  Game/B (1)\n"
              "y.utoc/bad.utoc                              illisible : fichier tronqué (toc magic à l'octet 0 : "
              "16 attendus, 0 restants)\n");
}

TEST_F(ContainerCommands, CheckCountsEveryErrorAndShowsTwenty) {
    const Finished sound = run("brix", {"check", utoc});
    EXPECT_EQ(sound.code, 0);
    EXPECT_THAT(sound.output,
                AllOf(StartsWith("4 morceaux, 0.3 Mo relus en "), EndsWith("4 avec empreinte, 0 erreurs\n")));

    must(write_container_set(folder.path(), "demo", "", [](ContainerWriter& writer) -> Result<> {
        for (uint64_t id = 0; id < 24; ++id) MARL_TRY(writer.add_chunk({id}, std::nullopt, Bytes(1)));
        return {};
    }));
    // Emptied after the set is written, since writing it creates the data file: the table still
    // lists blocks that now have no data behind them.
    folder.write("demo.ucas", "");
    const Finished damaged = run("brix", {"check", utoc});
    EXPECT_EQ(damaged.code, 1);
    // One line of summary and 20 of the 25 errors.
    EXPECT_EQ(std::ranges::count(damaged.output, '\n'), 21);
    // Each names the data file.
    EXPECT_THAT(damaged.output,
                HasSubstr(format("25 erreurs\n  0000000000000000:0:Invalid : conteneur invalide : {} : bloc de "
                                 "compression invalide : bloc 0 hors limites\n",
                                 path_text(folder / "demo.ucas"))));
    EXPECT_EQ(damaged.errors, "erreur : conteneur invalide : 25 morceaux en erreur\n");
}

/// A table of contents whose chunks all read, damaged where a reader of its files or of its header refuses it: check
/// tells the damage as that reader does, rather than vouch for the container.
TEST_F(ContainerCommands, CheckRefusesATableThatAReaderRefuses) {
    // Gives the stored string itself, so that assigning to it alters the table. The name has to be
    // present, as the search result is dereferenced directly.
    const auto named = [](Toc& toc, std::string_view name) -> std::string& {
        return *std::ranges::find(toc.directory->strings, name);
    };
    struct Damage {
        std::string what;
        std::function<void(Toc&)> make;
        std::vector<std::string> refuser;  ///< A command that refuses the damaged container, after its path.
        std::string words;
        int faults = 1;  ///< The entries or files that check finds at fault.
    };
    // Renaming Game changes the paths of both files under it, hence 2 faults there against 1 for
    // the others. The index 99 lies beyond the table's 4 chunks.
    const Damage damages[] = {
        {"a file name emptied",
         [&](Toc& toc) { named(toc, "MyStage.umap").clear(); },
         {"repack", out},
         "chemin invalide : Game/\n"},
        {"a folder named ..",
         [&](Toc& toc) { named(toc, "Game") = ".."; },
         {"repack", out},
         "chemin invalide : ../MyStage.umap\n",
         2},
        {"a file name with a backslash",
         [&](Toc& toc) { named(toc, "Stage.umap") = "a\\b"; },
         {"repack", out},
         "chemin invalide : Game/a\\b\n"},
        {"a chunk id twice",
         [](Toc& toc) { toc.chunk_ids[1] = toc.chunk_ids[0]; },
         {"repack", out},
         "morceau invalide : 0000000000000009:0:ExportBundleData ajouté deux fois\n"},
        {"a file beyond the table",
         [](Toc& toc) { toc.directory->file_entries[0].user_data = 99; },
         {"cat", "MyStage.umap"},
         "toc index invalide : 99\n"},
    };
    for (const auto& [what, make, refuser, words, faults] : damages) {
        // A new container for each damage, so that they do not add up. What follows rewrites the
        // table alone and leaves the data file whole.
        must(write_container_set(folder.path(), "demo", game_mount_point, add_samples));
        Toc toc = must(read_toc_file(to_path(utoc)));
        make(toc);
        must(write_file(to_path(utoc), write_toc(toc)));

        // The container's path goes right after the command: repack with out becomes repack, utoc,
        // out.
        std::vector<std::string> arguments{refuser[0], utoc};
        arguments.insert(arguments.end(), refuser.begin() + 1, refuser.end());
        const Finished refused = run("brix", arguments);
        EXPECT_THAT(refused.errors, EndsWith(words)) << what;
        const Finished check = run("brix", {"check", utoc});
        EXPECT_THAT(check.output,
                    AllOf(HasSubstr(format(" {} erreurs\n", faults)), HasSubstr(format("{} : {}", utoc, words))))
            << what;
        EXPECT_EQ(check.errors, format("erreur : conteneur invalide : {} morceaux en erreur\n", faults)) << what;
        EXPECT_EQ(check.code, 1) << what;
    }

    // The first container header, which the copy and the game's readers take, reads as a header.
    must(write_container_set(folder.path(), "demo", game_mount_point, [](ContainerWriter& writer) -> Result<> {
        // Added ahead of the samples so that it is the first header; its three bytes are too few
        // to read as one.
        MARL_TRY(writer.add_chunk({.id = 0x77, .type = ChunkType::ContainerHeader}, std::nullopt, Bytes(3)));
        return add_samples(writer);
    }));
    const std::string header_words = run("brix", {"repack", utoc, out}).errors;
    ASSERT_THAT(header_words, AllOf(StartsWith("erreur : "), HasSubstr(path_text(folder / "demo.ucas"))));
    const Finished check = run("brix", {"check", utoc});
    // 9 is the length of "erreur : ", which the assertion above has found at the start. The
    // remainder must appear in check's output word for word, behind the chunk's name.
    EXPECT_THAT(check.output, HasSubstr(format("0000000000000077:0:ContainerHeader : {}", header_words.substr(9))));
    EXPECT_EQ(check.code, 1);
}

TEST_F(ContainerCommands, RepackGivesTheUncompressedContainer) {
    EXPECT_EQ(run("brix", {"repack", utoc, out}).output, "4 morceaux réécrits dans " + out + "\n");
    // The same samples written uncompressed from the start: repacking has to arrive at the same
    // bytes in all three files.
    const test::TempFolder expected;
    sample_container(expected);
    for (const char* name : {"demo.utoc", "demo.ucas", "demo.pak"}) {
        EXPECT_TRUE(must(read_file(folder / "out" / name)) == must(read_file(expected / name))) << name;
    }
}

TEST_F(ContainerCommands, RepackNeverOverwritesItsSource) {
    const std::string refusal =
        "erreur : repack invalide : le dossier de sortie doit être différent de celui du conteneur\n";
    // out/.. is the source folder under another spelling, which a comparison of the two texts
    // would not notice.
    EXPECT_EQ(run("brix", {"repack", utoc, path_text(folder / "out/..")}).errors, refusal);
    // The folder is looked at before anything is written, the lock included.
    EXPECT_THAT(run("brix", {"repack", utoc, path_text(folder / "missing")}).errors,
                StartsWith(format("erreur : lecture impossible : {} : ", path_text(folder / "missing"))));
    if (on_windows) return;  // Making a link takes a privilege there.
    // The folders differ now, but writing demo.utoc in out would go through the link into the
    // source.
    std::filesystem::create_symlink(folder / "demo.utoc", folder / "out/demo.utoc");
    EXPECT_EQ(run("brix", {"repack", utoc, out}).errors, refusal);
    must(remove_file(folder / "out/demo.utoc"));
    // The other way round: the source's data file becomes a link into out, where the repack would
    // write its own demo.ucas. The first link is gone by then, so it cannot be what causes the
    // refusal.
    must(rename_file(folder / "demo.ucas", folder / "out/demo.ucas"));
    std::filesystem::create_symlink(folder / "out/demo.ucas", folder / "demo.ucas");
    EXPECT_EQ(run("brix", {"repack", utoc, out}).errors, refusal);
}

}  // namespace
}  // namespace marl::iostore
