#include <gmock/gmock.h>

#include <set>

#include "marl-base/text.hpp"
#include "standin/geodata/service.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;
using standin::road_place_text;

struct RouteCommand : Test {
    // Both variables are needed on every run: one sends requests to the local service, the other
    // keeps the cache within the test, so that no earlier run can have filled it.
    Finished route(std::vector<std::string> options) {
        options.insert(options.begin(), "route");
        return run("brix", options,
                   {{"BRIX_SERVICES", service.url()}, {"XDG_CACHE_HOME", path_text(folder / "cache")}});
    }

    standin::GeodataService service;
    TempFolder folder;
};

TEST_F(RouteCommand, WritesACompleteFolderAndTheSameAgainFromItsCache) {
    // Two calls differ only in the output folder, so the second asks for the same data as the
    // first.
    const auto into = [&](std::string_view name) {
        return route({"--from", road_place_text(1200), "--via", road_place_text(1280) + " " + road_place_text(1400),
                      "--to", road_place_text(1450), "--out", path_text(folder / name)});
    };
    const Finished first = into("first");
    ASSERT_EQ(first.code, 0) << first.errors;
    // Lines with computed figures are matched by their start or end only. The last, empty element
    // comes from the newline that ends the output.
    EXPECT_THAT(
        split(first.output, '\n'),
        ElementsAre(AllOf(StartsWith("route      « Route de la Combe » : 2"), EndsWith("voies OSM 101,102,103")),
                    StartsWith("altitude   8"), StartsWith("y'' (2 m)  p50 "), EndsWith("(coupure 7.0 m)"),
                    StartsWith("dévers     médiane "), "largeur    6.00 à 6.00 m ; revêtement asphalt",
                    StartsWith("ouvrages   bridge "), HasSubstr(" au pas de 2 m ("),
                    "écrit      " + path_text(folder / "first/route.json"), ""));
    EXPECT_THAT(first.errors, StartsWith("  OSM : "));

    const Json index = json(must(read_text_file(folder / "first/route.json")));
    for (const auto& [key, raster] : index.members().last(9)) {
        const std::string name(raster["file"].as_string().value());
        // The end of the file name gives the size of a cell. A raster of 623 × 716 cells in f32
        // would take 446068 × 4 = 1784272 bytes.
        const uint64_t cell_bytes = name.ends_with("f32") ? 4 : name.ends_with("rgb") ? 3 : 1;
        EXPECT_EQ(must(file_info(folder / ("first/" + name))).size,
                  *raster["nx"].as_u64() * *raster["ny"].as_u64() * cell_bytes);
    }

    // Empties the record of the first run's requests, so that the check below sees only those of
    // the second.
    std::ignore = service.take_requests();
    ASSERT_EQ(into("second").code, 0);
    EXPECT_TRUE(service.take_requests().empty());
    for (const Path& file : must(list_folder(folder / "first"))) {
        EXPECT_TRUE(must(read_file(file)) == must(read_file(folder / "second" / file.filename()))) << file;
    }
}

TEST_F(RouteCommand, PrintsAFailureOfTheWorkAndWritesNothing) {
    const std::string out = path_text(folder / "out");
    // Half a degree of latitude is about 55 km, over the limit of 40. The distance is checked
    // before any data is asked for, so the service must have seen no request.
    const Finished far_apart = route({"--from", "45, 5", "--to", "45.5,5", "--out", out});
    EXPECT_EQ(far_apart.code, 1);
    EXPECT_EQ(far_apart.errors, "erreur : A et B à plus de 40 km l'un de l'autre\n");
    EXPECT_TRUE(service.take_requests().empty());

    // The spaces and the plus sign are accepted: the error is about way 7 not being found, not
    // about the form of the list.
    const Finished unknown = route({"--way", " 101 , +7", "--out", out});
    EXPECT_THAT(unknown.errors, EndsWith("\nerreur : voie OSM 7 introuvable (ou donnée deux fois)\n"));
    EXPECT_EQ(far_apart.output + unknown.output, "");
    EXPECT_FALSE(is_folder(folder / "out"));

    // Nor the folders above it that the run made.
    EXPECT_EQ(route({"--way", " 101 , +7", "--out", path_text(folder / "neuf/sous/out")}).code, 1);
    EXPECT_FALSE(is_folder(folder / "neuf"));
}

/// What stands under the folder, links not followed, but the lock file that each run leaves in its output folder.
std::set<std::string> tree_of(const Path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == ".brix-verrou") continue;
        // The arrow marks a link, so that a link replaced by a folder of the same name would show
        // as a difference.
        names.insert(path_text(entry.path().lexically_relative(folder)) + (entry.is_symlink() ? " →" : ""));
    }
    return names;
}

/// A failed run takes away the folders that it made, and those alone, however the path is spelt.
TEST_F(RouteCommand, RemovesOnlyTheFoldersThatItMadeWhenItFails) {
    const Path t = folder / "t";
    must(create_folders(t / "E"));
    folder.write("t/F", "");
#ifndef _WIN32  // Wine's links are its host's
    std::filesystem::create_directory_symlink(t / "E", t / "L");
#endif
    // The folder E, the file F and the link L exist beforehand and must survive; any other
    // component is made by the run. In "new/../E" the run makes only new, and must remove it
    // without touching E.
    const std::string spellings[] = {
        "new/../E",
        "new/../E/r",
        "E/./r",
        "E//r",
        "E/r/",
        "new//x/../../E/",
        "E",
        "a/b/c",
        // Made, then refused: a file stands where a folder should.
        "new/../F/x",
        "E/r/../../F/x",
#ifndef _WIN32
        "L/r",
        "L/../E/r",
        "L/../new/../E",
#endif
    };
    const std::set<std::string> before = tree_of(t);
    for (const std::string& spelling : spellings) {
        // The plan does not exist, so each run fails. The path is joined as text to keep doubled
        // slashes and dots as they are spelt.
        const Finished brix =
            route({"--plan", path_text(folder / "absent.json"), "--out", path_text(t) + "/" + spelling});
        EXPECT_EQ(brix.code, 1) << spelling;
        EXPECT_EQ(tree_of(t), before) << spelling << " : " << brix.errors;
    }
}

/// As every command that writes a folder does.
TEST_F(RouteCommand, NamesTheOutputFolderThatItCannotMake) {
    const Path file = folder.write("file", "");
    // One path is a file itself and the other lies below a file, so neither can become a folder.
    // The plan is a good one, which leaves the output as the only cause of failure.
    for (const Path& out : {file, file / "under"}) {
        const Finished brix =
            route({"--plan", path_text(source_file("examples/plan-2km.json")), "--out", path_text(out)});
        EXPECT_THAT(brix.errors, StartsWith(format("erreur : écriture impossible : {} : ", path_text(out))));
        EXPECT_EQ(brix.code, 1);
    }
}

TEST_F(RouteCommand, RefusesBadOptionsWithItsUsage) {
    std::string many_points;
    // Makes 501 points, one over the limit.
    for (int i = 0; i < 501; ++i) many_points += "45,5 ";
    const std::string no_mode = "--way, ou bien --from et --to, ou bien --plan";
    // In the second case --out takes "--name" as its value, which leaves x as the unknown option.
    // Latitude 91 has the right form but is out of range, and the last two cases give an
    // incomplete mode and a mixed one.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "--out manquant"},
        {{"--out", "--name", "x"}, "option inconnue « x »"},
        {{"--to"}, "--to sans valeur"},
        {{"--way", "12,"}, "--way : identifiants de voies OSM attendus"},
        {{"--way", "12,12"}, "--way : de 1 à 200 voies, chacune une fois"},
        {{"--via", many_points}, "--via : 500 points de passage au plus"},
        {{"--from", "45,x"}, "« 45,x » : lat,lon attendus"},
        {{"--from", "91,5"}, "« 91,5 » : lat,lon attendus (degrés décimaux)"},
        {{"--way", "1", "--retouches", "r", "--out", "o"}, "--retouches va avec --plan"},
        {{"--from", "45,5", "--out", "o"}, no_mode},
        {{"--plan", "p", "--via", "45,5", "--out", "o"}, no_mode},
    };
    for (const auto& [options, error] : cases) {
        const Finished brix = route(options);
        EXPECT_EQ(brix.code, 1);
        EXPECT_THAT(brix.errors, StartsWith("erreur : usage invalide : " + error + "\n  brix route (--way "));
    }
}

}  // namespace
}  // namespace marl::test
