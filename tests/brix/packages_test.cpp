#include <gmock/gmock.h>

#include "marl-base/out.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-uasset/tests/asset/garage.hpp"
#include "standin/cook/export_writer.hpp"

namespace marl::uasset {
namespace {

using test::json;
using test::must;
using test::run;
using testing::HasSubstr;
using testing::StartsWith;

// Hands over the type mapping through the environment, so that a test's arguments hold only what
// it is about. A test that needs another variable as well calls run itself.
Finished brix(const Garage& garage, std::vector<std::string> arguments) {
    return run("brix", std::move(arguments), {{"BRIX_USMAP", path_text(garage.installed.usmap)}});
}

/// A table of one row, given as its bytes after the row's name.
standin::Package raw_table(std::string_view name, Bytes row) {
    // The lambda captures the row by copy, so it still holds the bytes if the package is written
    // after this function has returned.
    return standin::simple_asset(format("/Game/Data/Odd/{}", name), "DataTable",
                                 Json::object({{"RowStruct", "/Script/Marl.CarRow"}}),
                                 [row](standin::ExportWriter& out) {
                                     put_u32(out.bytes, 0);
                                     put_count(out.bytes, 1);
                                     out.put_name("Row");
                                     // The row goes in without a length of its own. A byte too
                                     // many is therefore found only as a leftover after the last
                                     // row, which DT_Long relies on.
                                     put_bytes(out.bytes, row);
                                 });
}

TEST(DumpCommand, FindsALevelOrAnAssetOfAnyContainer) {
    const Garage garage;
    const Path paks = garage.installed.paks;
    const Finished level = brix(garage, {"dump", path_text(paks / "pakchunk1-Windows.utoc"), "Garage/Garage",
                                         "--max-array", "0", "--export", "Lift", "--full"});
    EXPECT_THAT(level.output, StartsWith("{\n  \"package\": \"/Game/Garage/Garage\",\n  \"names\": 4,\n"));
    EXPECT_EQ(json(level.output)["exports"].size(), 1);
    // Stops must still come out as a JSON array when --max-array 0 and --full are given together.
    EXPECT_TRUE(json(level.output)["exports"][0]["properties"]["Stops"].is_array());

    // The version that the patch overrides, from a container that lies outside the game.
    for (const char* file : {"pakchunk0-Windows.utoc", "pakchunk0-Windows.ucas"}) {
        // Both files move, since the data is looked for beside its table of contents. The
        // container then no longer stands among the game's others, and --game has to say where
        // those are.
        must(rename_file(paks / file, garage.folder / file));
    }
    const Finished table = brix(garage, {"dump", path_text(garage.folder / "pakchunk0-Windows.utoc"), "DT_Cars.uasset",
                                         "--game", path_text(paks)});
    const Json coupe = json(table.output)["exports"][0]["rows"]["Coupe"];
    EXPECT_EQ(coupe["Power"], 180);
    EXPECT_EQ(coupe["Body"], "/Game/Garage/SM_Car.SM_Car");
}

TEST(PackageCommands, RefuseBadArgumentsInOrder) {
    // Clears a mapping inherited from the caller's shell, which would otherwise satisfy the cases
    // that expect none.
    set_environment("BRIX_USMAP", std::nullopt);
    const Garage garage;
    const std::string usmap = path_text(garage.installed.usmap);
    const std::string utoc = path_text(garage.installed.paks / "pakchunk1-Windows.utoc");
    const char* no_usmap = "usmap invalide : donner --usmap <fichier> ou BRIX_USMAP";
    // Most cases have more than one thing wrong, and the expected error shows which check comes
    // first. With "dump --hex -1" the bad value is told before the missing container and asset,
    // and with "dump a b" the missing mapping is told before anyone notices that there is no file
    // a.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"dump"}, "usage invalide : brix dump <conteneur.utoc> <asset> [options]"},
        {{"dump", "a", "b", "--fast"}, "usage invalide : brix dump <conteneur.utoc> <asset> [options]"},
        {{"dump", "--hex", "-1"}, "--hex invalide : -1"},
        {{"dump", "a", "--game"}, "argument invalide : --game sans valeur"},
        {{"dump", "a", "b"}, no_usmap},
        {{"dump", utoc, "X", "--usmap", usmap}, format("chemin invalide : X.umap absent du conteneur {}", utoc)},
        {{"schema"}, no_usmap},
        {{"schema", "--usmap", usmap, "Actor", "--usmap"}, no_usmap},
        {{"schema", "--usmap", usmap}, "usage invalide : brix schema <Structure>"},
        {{"schema", "--usmap", usmap, "Actor", "actor"}, "structure invalide : actor absente"},
        {{"roundtrip", "paks"}, "usmap invalide : donner BRIX_USMAP"},
    };
    for (const auto& [arguments, error] : cases) {
        const Finished refused = run("brix", arguments);
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.errors, format("erreur : {}\n", error));
    }
    // Without a folder, roundtrip exits with 2 where the refusals above exit with 1, and this
    // comes before the missing mapping is noticed.
    EXPECT_EQ(run("brix", {"roundtrip", "--exports"}).code, 2);
}

TEST(SchemaCommand, PrintsParentsThenSlotsAndStopsAtALoop) {
    // Each entry is a name and its parent. Egg and Hen are each other's parent, which makes the
    // loop.
    StructSchema structs[] = {{"Car", "Thing"}, {"Thing"}, {"Egg", "Hen"}, {"Hen", "Egg"}};
    // The 2 makes one property fill two slots, printed below as Gears[0] and Gears[1].
    structs[0].append("Gears", PropType::simple(PropKind::Float), 2);
    // An array of Thing inside Thing is no loop: only parents are followed, not the types of
    // properties.
    structs[1].append("Parts", PropType::array(PropType::structure("Thing")));
    const test::TempFolder folder;
    const std::string usmap = path_text(folder.write("types.usmap", as_text(write_usmap({}, structs))));

    // Numbering runs on from child to parent: Car's own slots are 0 and 1, so Thing's Parts gets
    // 2.
    EXPECT_EQ(run("brix", {"schema", "Car", "--usmap", usmap}).output,
              "Car : 2 emplacements, parent Some(\"Thing\")\n"
              "Thing : 1 emplacements, parent None\n"
              "   0  Gears[0]  Simple(Float)\n"
              "   1  Gears[1]  Simple(Float)\n"
              "   2  Parts  Array(Struct(Some(\"Thing\")))\n");

    // Each struct of the loop is printed once before the error, so the output is not empty
    // although the command fails.
    const Finished loop = run("brix", {"schema", "Egg", "--usmap", usmap});
    EXPECT_EQ(loop.output, "Egg : 0 emplacements, parent Some(\"Hen\")\nHen : 0 emplacements, parent Some(\"Egg\")\n");
    EXPECT_EQ(loop.errors, "erreur : structure invalide : Egg : parents en boucle\n");
    EXPECT_EQ(loop.code, 1);
}

TEST(RoundtripCommand, SortsTablesAndValuesByHowTheyComeBack) {
    const Garage garage{{
        // The text "A" in UTF-16, which is written back in 8 bits.
        raw_table("DT_Wide", {0, 3, 0, 0, 0, 0, 0xFF, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 'A', 0, 0, 0}),
        raw_table("DT_NaN", {3, 3, 0, 0, 0xC0, 0x7F}),
        raw_table("DT_Split", {1, 0, 0, 3, 5, 0, 0, 0}),
        raw_table("DT_Long", {0, 1, 9}),
    }};
    const std::string paks = path_text(garage.installed.paks);
    // One name gives two packages, because the version that the patch overrides is counted too.
    EXPECT_EQ(brix(garage, {"roundtrip", paks, "DT_Cars"}).output,
              "2 paquets réécrits, 2 tables, 16 valeurs réencodées : 16 identiques, 0 équivalentes, 0 écarts ; "
              "0 paquets illisibles\n");

    const Finished odd = brix(garage, {"roundtrip", paks});
    EXPECT_EQ(odd.code, 0);
    // The last three counts add up to 20 for 19 values: 17 identical, 1 equivalent and DT_NaN's
    // gap make 19, and the other gap is DT_Split's table as a whole, whose value itself came back.
    // DT_Long is counted apart as unreadable. None of this makes the exit code other than 0.
    EXPECT_EQ(odd.output,
              "6 paquets réécrits, 5 tables, 19 valeurs réencodées : 17 identiques, 1 équivalentes, 2 écarts ; "
              "1 paquets illisibles\n"
              "  écart  DT_NaN.Row.Gears : float invalide : valeur JSON inattendue : null\n"
              "  écart  /Game/Data/Odd/DT_Split : la table réécrite diffère\n"
              "  erreur ../../../marl/Content/Data/Odd/DT_Long.uasset : DataTable invalide : "
              "1 octets après la dernière ligne\n");
}

TEST(RoundtripCommand, ShowsFortyDifferencesUnlessAskedForAll) {
    std::vector<standin::Package> tables;
    // One table more than the 40 differences shown by default, each giving a single line.
    for (int i = 0; i < 41; ++i) tables.push_back(raw_table(format("DT_{}", i), {3, 3, 0, 0, 0xC0, 0x7F}));
    const Garage garage{tables};
    const std::vector<std::string> arguments{"roundtrip", path_text(garage.installed.paks)};
    set_environment("BRIX_ALL", std::nullopt);
    // The 1 is the summary line, and no further line tells of the difference left out.
    EXPECT_EQ(std::ranges::count(brix(garage, arguments).output, '\n'), 1 + 40);
    const Finished all = run("brix", arguments, {{"BRIX_USMAP", path_text(garage.installed.usmap)}, {"BRIX_ALL", "1"}});
    EXPECT_EQ(std::ranges::count(all.output, '\n'), 1 + 41);
}

TEST(RoundtripCommand, ComparesEveryExportAndKeepsLongArraysWhole) {
    standin::Package odd{.path = "/Game/Odd", .is_level = true};
    // Its class lies in a package that the game does not hold, so this export is the one counted
    // as unreadable.
    odd.add({"Lost", "/Game/Gone.BP_Lift_C"});
    // The parentheses matter: they make 100 elements of value 7, where braces would make the two
    // elements 100 and 7.
    odd.add({"Long", "BP_Lift_C", Json::object({{"Weights", Json::array_of(std::vector<int>(100, 7))}})});
    // A zero stored in full, which the writer masks; the field comes after AggGeom, which is skipped.
    odd.add({"Zero", "BodySetup",
             Json::object({{"CollisionTraceFlag", 0}, {"$unmasked", Json::array({"CollisionTraceFlag"})}}),
             standin::native_bytes({})});
    const Garage garage{{odd}};
    const std::string paks = path_text(garage.installed.paks);

    EXPECT_EQ(brix(garage, {"roundtrip", "--exports", paks, "Content/Garage/SM_"}).output,
              "1 paquets : 3 exports réécrits à l'identique, 0 illisibles, 0 écarts\n");
    const std::string report = brix(garage, {"roundtrip", paks, "Odd", "--exports"}).output;
    // Each of the three exports lands in a different count: Long is identical, Lost unreadable,
    // Zero a gap. Zero's two forms are both 3 bytes long, so comparing sizes alone would miss it;
    // they part at offset 0, with 81 against 01.
    EXPECT_THAT(report, StartsWith("1 paquets : 1 exports réécrits à l'identique, 1 illisibles, 1 écarts\n"
                                   "  écart  /Game/Odd.Zero (BodySetup) : 3 octets au lieu de 3, écart à 0 ; "
                                   "nous 810301 / jeu 010300\n"));
}

TEST(RealPackages, DumpAndComeBackIdentical) {
    if (!test::real_data("meshes")) GTEST_SKIP();
    // The skip above returns from the test, so the folder is known to exist here.
    const std::string meshes = path_text(*test::real_data("meshes"));
    const std::string usmap = path_text(*test::real_data("mappings/v0-plain.usmap"));
    EXPECT_EQ(run("brix", {"roundtrip", meshes, "SM_", "--exports"}, {{"BRIX_USMAP", usmap}}).output,
              "4 paquets : 12 exports réécrits à l'identique, 0 illisibles, 0 écarts\n");
    EXPECT_THAT(run("brix", {"roundtrip", meshes, "SM_"}, {{"BRIX_USMAP", usmap}}).output,
                StartsWith("4 paquets réécrits"));

    const Json ramp =
        json(run("brix", {"dump", meshes + "/pakchunk1001-Windows.utoc", "SM_Ramp", "--usmap", usmap}).output);
    // A null import is listed in its place rather than dropped, which would shift the indexes
    // after it.
    EXPECT_TRUE(ramp["imports"][6].is_null());
    EXPECT_EQ(ramp["exports"][0]["properties"]["DefaultInstance"]["CollisionProfileName"], "BlockAll");
    EXPECT_EQ(ramp["exports"][2]["class"], "/Script/Engine.StaticMesh");
    // Holds only if the float is printed in its short decimal form, since widened to a double it
    // would carry further digits.
    EXPECT_EQ(ramp["exports"][2]["properties"]["LightmapUVDensity"], 351.25534);

    for (const char* file : {"mappings/v0-plain.usmap", "mappings/v4-zstd.usmap"}) {
        // The text starts after the slot number, so the slot itself may differ between the two
        // mappings.
        EXPECT_THAT(run("brix", {"schema", "StaticMesh", "--usmap", path_text(*test::real_data(file))}).output,
                    HasSubstr("  StaticMaterials  Array(Struct(Some(\"StaticMaterial\")))\n"));
    }
}

}  // namespace
}  // namespace marl::uasset
