/*
 * Runs the brix command on a small generated game and checks the registry container that its
 * registry command writes. A fixture makes the game in one temporary folder and sends the output
 * to another, so each test starts with an empty output and its own mods. Results are read back in
 * three ways: through brix's own dump command as JSON rows, through the library's readers to
 * compare game rows, and as raw bytes to tell whether two runs gave the same files. Messages are
 * compared with their French wording, so a change of text in the command shows up here too.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-iostore/container.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-registry/container.hpp"
#include "marl-uasset/asset/table_document.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/game/menus.hpp"
#include "standin/game/mods.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;
using standin::SampleMod;

// GoogleTest builds a new fixture for each test. The members are initialised in the order of their
// declaration and depend on it: game is written under folder, mods is derived from game, and utoc
// from out.
struct RegistryCommand : Test {
    const TempFolder folder;
    // The output needs a temporary folder of its own, because the command refuses to write
    // anywhere inside the game's folder, which lies under the other one.
    const TempFolder out;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), folder / "game"));
    // This is only a path. A test that puts files there by hand calls create_folders first.
    const Path mods = game.paks / "~mods";
    // The rows and changed_game_rows methods open exactly this file, so both need a registry run
    // that succeeded before them.
    const Path utoc = out / "zz_brix_registry_9999_P.utoc";

    // The schema file of the generated game goes in through the environment, which spares every
    // call an option for it.
    Finished brix(std::vector<std::string> arguments) const {
        return run("brix", std::move(arguments), {{"BRIX_USMAP", path_text(game.usmap)}});
    }

    // Puts the command word and its two folders ahead of the options: registry({"--test-stage"})
    // runs "brix registry <Paks> <out> --test-stage". The folders have to come first, since an
    // option in front of them is a usage error.
    Finished registry(std::vector<std::string> options) const {
        options.insert(options.begin(), {"registry", path_text(game.paks), path_text(out.path())});
        return brix(options);
    }

    // Each call runs brix dump again on the written container, with the game's folder given beside
    // it, and returns the rows of the first export, which are then looked up by row name. Tests
    // that need several cells of a table keep the result.
    Json rows(const std::string& table) const {
        const Finished dump =
            brix({"dump", path_text(utoc), table + ".uasset", "--game", path_text(game.paks), "--full"});
        return json(dump.output)["exports"][0]["rows"];
    }

    // Returns contents without names, in the order of the folder's listing, for comparing one run
    // with another. The lock file is left out because a run leaves it behind even when it fails;
    // with it, a failed first run could not be seen to have written nothing.
    std::vector<Bytes> written() const {
        std::vector<Bytes> files;
        for (const Path& file : must(list_folder(out.path()))) {
            if (file.filename() != ".brix-verrou") files.push_back(must(read_file(file)));
        }
        return files;
    }

    /// The names of the game's rows whose bytes are not the same in the registry.
    std::vector<std::string> changed_game_rows() const {
        const auto schema = must(uasset::read_schema_file(game.usmap));
        const auto original = must(uasset::GameIndex::load(game.paks));
        // The index is copied before the registry is added, so that the same table path can be
        // opened in the game alone and in the game with the registry.
        auto modded = original;
        modded.add_container(must(iostore::Container::open(utoc)));
        const auto [levels, tracks, variants, places, textures] = standin::game_menu_tables();
        std::vector<std::string> changed;
        for (const std::string& path : {levels.path, tracks.path, variants.path, places.path, textures.path}) {
            const auto before = must(uasset::open_data_table(original, schema, path)).table.rows;
            const auto after = must(uasset::open_data_table(modded, schema, path)).table.rows;
            // Rows are compared by position, so the registry has to keep the game's rows first and
            // in their order: a row inserted ahead of them would make those after it count as
            // changed. Rows added at the end are not looked at, which is why new stages do not
            // appear in the result.
            for (size_t i = 0; i < before.size(); ++i) {
                if (after.at(i) != before[i]) changed.push_back(before[i].name);
            }
        }
        return changed;
    }
};

// Follows a stage from its building to the menus: the stage command makes a container and a
// menu.json, the registry merges that menu with the tables of three sample mods, and the links
// between the merged rows are then followed back to the stage's container.
TEST_F(RegistryCommand, ListsABuiltStageBesideThoseOfOtherMods) {
    const Path built = folder / "built";
    must(standin::write_route(standin::straight_route(720), folder / "route"));
    ASSERT_EQ(
        brix({"stage", path_text(game.paks), path_text(folder / "route"), path_text(built), "--id", "BrixCol"}).errors,
        "");
    // The menu is the very file that the stage command wrote, so the output of one command is
    // tested as the input of the other.
    const Json entry =
        Json::object({{"id", "BrixCol"}, {"nom", "Col"}, {"menu", json(must(read_text_file(built / "menu.json")))}});
    // The mods are written in another order than the one expected in the output, where the two
    // with 103 come before the one with 303. A table that cannot be merged does not fail the run:
    // it is reported in the output, and the errors stay empty.
    for (const SampleMod mod : {SampleMod::MoreStages, SampleMod::Heatwave, SampleMod::BrokenTable}) {
        must(standin::write_sample_mod(mods, mod));
    }

    const Path list = folder.write("list.json", Json::array({entry}).text());
    const Finished result = registry({"--mods", path_text(mods), "--stages", path_text(list)});
    ASSERT_EQ(result.errors, "");
    EXPECT_THAT(result.output, StartsWith("mod        103  BrokenTable_P\nmod        103  MoreStages_P\n"
                                          "mod        303  Heatwave_2_P\n  BrokenTable_P : DT_Tracks non fusionnée ("));
    EXPECT_THAT(result.output, HasSubstr("\n11 reprises, 1 tables laissées aux mods\n"
                                         "spéciale  BrixCol  « Col » sous « Stagewright », modèle régional "
                                         "WelesS4HafrenSouthFullForward (Wales)\n"
                                         "DT_Levels                           7 lignes,   3 hors jeu\n"));
    EXPECT_THAT(result.output, EndsWith(format("24 lignes,   3 hors jeu\nécrit : {}\n", path_text(utoc))));

    const Json levels = rows("DT_Levels"), tracks = rows("DT_Tracks"), textures = rows("DT_TracksTextures");
    const Json places = rows("DT_TracksLocations"), variant = rows("DT_TracksVariants")["BrixColFullForward"];
    // The menu reaches a stage by row names: a place lists its tracks, and a track lists its
    // variants. A wrong name at either step would cut the new stage off from the menu.
    EXPECT_EQ(places["BrixLieuStagewright"]["Tracks"][0]["Row"], "BrixCol");
    EXPECT_EQ(tracks["BrixCol"]["Variants"][0]["Row"], "BrixColFullForward");
    const auto stage = must(iostore::Container::open(built / "brix_s_brixcol_P.utoc"));
    // Each pair is a table and a handle that names one of its rows. That row's value is an object
    // path, whose package must be in the stage's container; otherwise the menu would point at
    // something the stage does not bring.
    for (const auto& [table, handle] : {std::pair{levels, tracks["BrixCol"]["Asset"]},
                                        {textures, tracks["BrixCol"]["Map"]},
                                        {textures, variant["MapSmall"]},
                                        {textures, variant["ElevationMap"]}}) {
        const std::string_view object = table[handle["Row"].as_string().value()]["Value"].as_string().value();
        // The package name is the part before the first dot:
        // "/Game/Levels/CorsicaS1Cap.CorsicaS1Cap" gives "/Game/Levels/CorsicaS1Cap". The
        // identifier computed from it is what the container's table lists.
        const uint64_t package = iostore::package_id_from_name(object.substr(0, object.find('.')));
        EXPECT_THAT(stage.toc.chunk_ids, Contains(Field(&iostore::ChunkId::id, package))) << object;
    }

    EXPECT_EQ(tracks["WalesS4HafrenSouth"]["OptimalAirTemperature"], 35.0);
    EXPECT_EQ(places["Wales"]["Tracks"][1]["Row"], "WalesS9Dyfi");
    EXPECT_EQ(levels["CorsicaS1Cap"]["Value"], "/Game/Levels/CorsicaS1Cap.CorsicaS1Cap");
    // Of all the game's own rows in the five tables, just these two may differ. Wales is one of
    // them because a place holds the list of its tracks, so adding a track there rewrites its row.
    EXPECT_THAT(changed_game_rows(), ElementsAre("WalesS4HafrenSouth", "Wales"));
}

TEST_F(RegistryCommand, AddsATestStageToWales) {
    // The length given as 2.5 must come out as the variant's Length. An option that the command
    // does not know, placed after the folders, must not fail the run.
    ASSERT_EQ(registry({"--test-stage", "--test-km", "2.5", "--unknown", "--test-level"}).errors, "");
    // The test stage has no level of its own: its row points to the level of a stage that the game
    // already has.
    EXPECT_EQ(rows("DT_Levels")["BrixTest"]["Value"], "/Game/Levels/WalesS4HafrenSouth.WalesS4HafrenSouth");
    EXPECT_EQ(rows("DT_TracksVariants")["BrixTestFullForward"]["Length"], 2.5);
    const Json wales = rows("DT_TracksLocations")["Wales"];
    // Index 1 shows that the new track comes after the one already there, and the place's default
    // variant has to stay the game's.
    EXPECT_EQ(wales["Tracks"][1]["Row"], "BrixTest");
    EXPECT_EQ(wales["DefaultVariant"]["Row"], "WelesS4HafrenSouthFullForward");
}

// Covers both starting points: two failures with an empty output folder must leave no container,
// and two failures after a good run must leave that run's files byte for byte.
TEST_F(RegistryCommand, AFailedRunLeavesTheEarlierRegistryWhole) {
    must(standin::write_sample_mod(mods, SampleMod::CutShort));
    EXPECT_THAT(registry({"--mods", path_text(mods)}).errors,
                AllOf(StartsWith("erreur : conteneur invalide : " + path_text(mods)),
                      EndsWith(".ucas : bloc de compression invalide : bloc 0 hors limites\n")));
    const Path list = folder.write("list.json", "{}");
    EXPECT_EQ(registry({"--stages", path_text(list)}).errors,
              format("erreur : --stages invalide : {} : liste attendue\n", path_text(list)));
    EXPECT_THAT(written(), IsEmpty());

    // The damaged mod is still in ~mods, but without --mods it is not read, so this run succeeds.
    // With nothing to merge or add, no game row may change.
    ASSERT_EQ(registry({}).code, 0);
    const auto earlier = written();
    EXPECT_THAT(changed_game_rows(), IsEmpty());
    EXPECT_EQ(registry({"--test-stage", "--mods", path_text(mods)}).code, 1);
    // The last of the three files cannot be written.
    const Path obstacle =
        out.write(iostore::container_temporary_name(registry::registry_container_name, "utoc") + "/file", "")
            .parent_path();
    EXPECT_EQ(registry({"--test-stage"}).code, 1);
    // The obstacle goes before the comparison, so that the folder holds nothing but what the runs
    // left in it.
    must(remove_tree(obstacle));
    EXPECT_EQ(written(), earlier);
}

/// A sparse file takes no room on the disk, and far more than the memory: its header alone refuses it.
TEST_F(RegistryCommand, RefusesAModsTableThatNoTableCanBeBeforeReadingIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows runtime makes no sparse file of this size";
#endif
    const Path sparse = mods / "autre_P.utoc";
    must(create_folders(mods));
    must(write_file(sparse, ""));
    // The size is 2^40 bytes, one tebibyte. The extension reads as zeros, so the header has no
    // valid magic, and the expected error is about that header rather than about memory or size.
    std::filesystem::resize_file(sparse, uint64_t{1} << 40);
    must(write_file(mods / "autre_P.ucas", ""));
    const Finished refused = registry({"--mods", path_text(mods)});
    EXPECT_EQ(refused.errors, format("erreur : conteneur invalide : {} : toc magic invalide : ce n'est pas un .utoc\n",
                                     path_text(sparse)));
    EXPECT_EQ(refused.code, 1);
}

/// The container of a stage that the list adds is the one that an install replaces: whatever state it is in, it is no
/// mod to merge, and it holds no table of the game. Another's is read, as is one of that name deeper in the folder.
TEST_F(RegistryCommand, LeavesTheContainersOfTheListedStagesInModsUnread) {
    // The listed id BrixCol corresponds to the container name brix_s_brixcol_P, in lower case. The
    // entry has no menu, and the run still has to succeed.
    const Path list = folder.write("list.json", R"([{"id": "BrixCol", "nom": "Col"}])");
    must(standin::write_sample_mod(mods, SampleMod::MoreStages));
    ASSERT_EQ(registry({"--mods", path_text(mods), "--stages", path_text(list)}).errors, "");
    // The reference is the registry made while ~mods holds only the sample mod. Every state of the
    // listed container below must give these same bytes.
    const auto whole = written();

    // Changes the .utoc alone. "whole" matches no branch and leaves the file as written; "zeroed"
    // keeps the size and loses the content; "sparse" keeps the content and extends the file to 2
    // GiB.
    const auto damage = [](const Path& utoc, std::string_view how) {
        if (how == "cut") std::filesystem::resize_file(utoc, must(file_info(utoc)).size / 2);
        if (how == "16 bytes") std::filesystem::resize_file(utoc, 16);
        if (how == "empty") must(write_file(utoc, ""));
        if (how == "zeroed") must(write_file(utoc, Bytes(must(file_info(utoc)).size, 0)));
        if (how == "sparse") std::filesystem::resize_file(utoc, uint64_t{2} << 30);
    };
    // A valid container with a single chunk of 10 bytes is written first and damaged afterwards,
    // so the states differ in nothing but the .utoc.
    const auto place = [&](const Path& folder, std::string_view name, std::string_view how) {
        must(create_folders(folder));
        must(iostore::write_container_set(folder, name, "../../../", [](iostore::ContainerWriter& writer) {
            return writer.add_chunk({.id = 7, .type = iostore::ChunkType::BulkData}, std::nullopt, Bytes(10, 1));
        }));
        damage(folder / to_path(std::string(name) + ".utoc"), how);
    };
    // All three files go after each pass, so that the next one starts again from a ~mods with the
    // sample mod alone.
    const auto remove_container = [](const Path& folder, std::string_view name) {
        for (const char* extension : {".ucas", ".pak", ".utoc"}) {
            must(remove_file_if_present(folder / to_path(std::string(name) + extension)));
        }
    };

    // The last entry differs from the listed name in case only, and has to be left out all the
    // same.
    const std::pair<std::string_view, std::string_view> listed[] = {
        {"brix_s_brixcol_P", "whole"},  {"brix_s_brixcol_P", "cut"},    {"brix_s_brixcol_P", "16 bytes"},
        {"brix_s_brixcol_P", "empty"},  {"brix_s_brixcol_P", "zeroed"}, {"brix_s_brixcol_P", "sparse"},
        {"BRIX_S_BrixCol_P", "zeroed"},  // the same file to the game's system
    };
    for (const auto& [name, how] : listed) {
        if (on_windows && how == "sparse") continue;  // the Windows runtime makes no sparse file of this size
        place(mods, name, how);
        const Finished result = registry({"--mods", path_text(mods), "--stages", path_text(list)});
        EXPECT_EQ(result.errors, "") << name << " " << how;
        // The container must not be listed among the mods either, even in the "whole" state, where
        // reading it would raise no error.
        EXPECT_THAT(result.output, Not(HasSubstr(name))) << how;
        EXPECT_EQ(written(), whole) << name << " " << how;
        remove_container(mods, name);
    }

    // Zeroing is what makes the reading visible: a container that is opened fails the run on its
    // magic, so the error proves that the command did not skip it.
    const std::pair<Path, std::string> read[] = {
        {mods, "brix_s_brixautre_P"},
        {mods / "sous", "brix_s_brixcol_P"},
    };
    for (const auto& [where, name] : read) {
        place(where, name, "zeroed");
        EXPECT_THAT(registry({"--mods", path_text(mods), "--stages", path_text(list)}).errors,
                    EndsWith(name + ".utoc : toc magic invalide : ce n'est pas un .utoc\n"));
        remove_container(where, name);
    }
}

/// The containers that an install replaces or takes away, those of stages no longer listed among them, are no mods
/// either: named in the file after --hors-mods, they are not read, in whatever state they stand, and the registry is
/// the one of a ~mods without them. Another's is read.
TEST_F(RegistryCommand, LeavesTheContainersItIsToldAreNoModsUnread) {
    const Path list = folder.write("list.json", R"([{"id": "BrixCol", "nom": "Col"}])");
    // The names are given without an extension. The first belongs to no stage of the list, so only
    // this file can keep its container from being read.
    const Path ours = folder.write("ours.json", R"(["brix_s_brixancien_P", "brix_s_brixcol_P"])");
    must(standin::write_sample_mod(mods, SampleMod::MoreStages));
    const std::vector<std::string> options = {"--mods", path_text(mods), "--stages", path_text(list)};
    ASSERT_EQ(registry(options).errors, "");
    const auto whole = written();

    const auto place = [&](std::string_view name, std::string_view how) {
        must(iostore::write_container_set(mods, name, "../../../", [](iostore::ContainerWriter& writer) {
            return writer.add_chunk({.id = 7, .type = iostore::ChunkType::BulkData}, std::nullopt, Bytes(10, 1));
        }));
        // This local path is the index of the placed container and hides the fixture's utoc, which
        // is the registry's.
        const Path utoc = mods / to_path(std::string(name) + ".utoc");
        if (how == "cut") std::filesystem::resize_file(utoc, must(file_info(utoc)).size / 2);
        if (how == "empty") must(write_file(utoc, ""));
        if (how == "zeroed") must(write_file(utoc, Bytes(must(file_info(utoc)).size, 0)));
    };
    // The two sets of options differ in --hors-mods alone, so a difference in outcome comes from
    // it.
    std::vector<std::string> told = options;
    told.insert(told.end(), {"--hors-mods", path_text(ours)});
    const std::pair<std::string_view, std::string_view> left_out[] = {
        {"brix_s_brixancien_P", "whole"},  {"brix_s_brixancien_P", "cut"},    {"brix_s_brixancien_P", "empty"},
        {"brix_s_brixancien_P", "zeroed"}, {"BRIX_S_BRIXANCIEN_P", "zeroed"},  // the same file to the game's system
    };
    for (const auto& [name, how] : left_out) {
        place(name, how);
        const Finished result = registry(told);
        EXPECT_EQ(result.errors, "") << name << " " << how;
        EXPECT_THAT(result.output, Not(HasSubstr(name))) << how;
        EXPECT_EQ(written(), whole) << name << " " << how;
        // The same container without --hors-mods must fail the run, which shows that the option
        // left it out and not some other rule. This comes after the comparison with the reference,
        // so it cannot disturb it.
        if (how == "zeroed") {
            EXPECT_THAT(registry(options).errors, EndsWith(std::string(name) + ".utoc : toc magic invalide : "
                                                                               "ce n'est pas un .utoc\n"));
        }
        for (const char* extension : {".ucas", ".pak", ".utoc"}) {
            must(remove_file_if_present(mods / to_path(std::string(name) + extension)));
        }
    }

    // This name is neither in the list of stages nor in the file of names, so it counts as a mod
    // and its damage is reported.
    place("brix_s_brixautre_P", "zeroed");
    EXPECT_THAT(registry(told).errors, EndsWith("brix_s_brixautre_P.utoc : toc magic invalide : ce n'est pas un "
                                                ".utoc\n"));
}

TEST_F(RegistryCommand, RefusesBadArguments) {
    must(create_folders(mods));
    const std::string paks = path_text(game.paks), output = path_text(out.path());
    const std::string usage =
        "usage invalide : brix registry <dossier Paks> <dossier de sortie> [--mods <dossier>] "
        "[--stages <fichier.json>] [--hors-mods <fichier.json>] [--test-stage]\n";
    // The message names the game's folder, three levels above Paks: for a/b/c/Paks it is a. Both
    // Paks itself and ~mods below it are refused as outputs.
    const auto inside = [&](const std::string& output) {
        return format(
            "sortie invalide : {} : le registre s'écrit hors du dossier du jeu {}, puis s'installe dans ~mods\n",
            output, path_text(game.paks.parent_path().parent_path().parent_path()));
    };
    // Only the start of each message is given, since a read failure goes on with more detail. The
    // two JSON files are well formed but of the wrong shape: an object, and a list whose element
    // is not a string.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"registry", paks}, usage},
        {{"registry", "--foo", "x", paks, output}, usage},
        {{"registry", "missing", output, "--mods"}, usage},
        {{"registry", paks, output, "--stages"}, usage},
        {{"registry", paks, output, "--hors-mods"}, usage},
        {{"registry", paks, output, "--hors-mods", path_text(out / "missing")}, "lecture impossible : "},
        {{"registry", paks, output, "--hors-mods", path_text(folder.write("object.json", "{}"))},
         format("--hors-mods invalide : {} : liste de noms attendue", path_text(folder / "object.json"))},
        {{"registry", paks, output, "--hors-mods", path_text(folder.write("numbers.json", "[1]"))},
         format("--hors-mods invalide : {} : liste de noms attendue", path_text(folder / "numbers.json"))},
        {{"registry", paks, path_text(out / "missing"), "--stages"}, "lecture impossible : "},
        {{"registry", paks, paks}, inside(paks)},
        {{"registry", paks, path_text(mods)}, inside(path_text(mods))},
    };
    for (const auto& [arguments, error] : cases) EXPECT_THAT(brix(arguments).errors, StartsWith("erreur : " + error));
}

}  // namespace
}  // namespace marl::test
