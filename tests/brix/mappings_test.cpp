#include <gmock/gmock.h>

#include "marl-base/text.hpp"
#include "marl-uasset/property/usmap.hpp"
#include "standin/game/game.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

using namespace testing;

TEST(MappingsCommand, DerivesMappingsThatBuildTheSameStageAsTheGamesOwn) {
    const TempFolder folder;
    const auto game = must(standin::write_game(standin::describe_game(), folder / "game"));
    const std::string executable = path_text(game.executable), own = path_text(game.usmap);
    const std::string derived = path_text(folder / "new/derived.bin");
    // `-o` is given twice and the report must name the later path. Its folder `new` does not exist
    // yet, so the command has to make it.
    const Finished brix = run("brix", {"mappings", "-o", "unused", executable, "-o", derived, "--compare", own});
    ASSERT_EQ(brix.errors, "");
    // A temporary file left beside the result would make this two.
    EXPECT_EQ(must(list_folder(folder / "new")).size(), 1);

    const auto schema = must(uasset::read_schema_file(game.usmap));
    // Kept from its heading on, so that the run without `-o` below can be held to the same text.
    const std::string comparison = brix.output.substr(brix.output.find("--- comparaison"));
    EXPECT_THAT(brix.output, HasSubstr(format(" énumérations lues dans l'exe (0685a2c0)\n"
                                              "3 classes intrinsèques ajoutées, 10 parents intrinsèques nommés\n"
                                              "parents inconnus : 0 \nécartées : 0 \ndoublons : 0 \n"
                                              "références sans nom : 0\nécrit : {}\n--- comparaison avec {}\n",
                                              derived, own)));
    // The newline right after the first count keeps it from matching the enumerations' line, which
    // goes on with "casse seule", even if both counts were equal.
    EXPECT_THAT(comparison, AllOf(HasSubstr(format("\n  identiques : {}\n", schema.structs.size())),
                                  HasSubstr(format("\n  identiques : {} ; casse seule : 0\n", schema.enums.size())),
                                  HasSubstr("\nabsentes de l'autre : 2003 Field, Interface, Padding"),
                                  HasSubstr("\nénumérations absentes de l'autre : 200 Padding")));
    EXPECT_THAT(run("brix", {"mappings", executable, "--compare", own}).output, EndsWith(comparison));

    must(standin::write_route(standin::straight_route(720), folder / "route"));
    // Both builds write to the same `out` folder, so the bytes are read back before the next build
    // replaces them; only BRIX_USMAP differs.
    const auto stage_built_with = [&](const std::string& usmap) {
        const Finished build =
            run("brix", {"stage", path_text(game.paks), path_text(folder / "route"), path_text(folder / "out")},
                {{"BRIX_USMAP", usmap}});
        EXPECT_EQ(build.errors, "");
        return must(read_file(folder / "out/brix_s_brixstage_P.ucas"));
    };
    EXPECT_TRUE(stage_built_with(derived) == stage_built_with(own));
}

TEST(MappingsCommand, RefusesBadInputAndKeepsTheEarlierFile) {
    const TempFolder folder;
    const std::string stub = path_text(folder.write("marl.exe", "MZ"));
    const Path earlier = folder.write("earlier.usmap", "earlier");
    const Path huge = folder.write("huge.exe", "");
    // One byte over 1 GiB: 1073741824 + 1 = 1073741825, the size that the expected message quotes.
    std::filesystem::resize_file(huge, (1 << 30) + 1);
    // The cases given `earlier` as output are those that could overwrite it; its content is
    // checked after the loop.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"mappings"}, "usage invalide : brix mappings <marl.exe> [-o sortie.usmap] [--compare autre.usmap]"},
        {{"mappings", stub, "-x"}, "argument invalide : « -x » inattendu"},
        {{"mappings", stub, "-o"}, "argument invalide : -o sans valeur"},
        {{"mappings", stub, "-o", path_text(earlier)}, format("exe invalide : {} : en-tête DOS tronqué", stub)},
        {{"mappings", path_text(huge), "-o", path_text(earlier)},
         format("exe invalide : {} : 1073741825 octets", path_text(huge))},
    };
    for (const auto& [arguments, error] : cases) EXPECT_EQ(run("brix", arguments).errors, "erreur : " + error + "\n");
    EXPECT_EQ(must(read_text_file(earlier)), "earlier");
}

/// A damaged executable is named once whatever the line does with its scan: written, compared, or only reported.
TEST(MappingsCommand, NamesTheDamagedExecutableWhateverItsScanIsFor) {
    const TempFolder folder;
    const std::string stub = path_text(folder.write("marl.exe", "MZ"));
    const std::string other = path_text(folder.write("autre.usmap", "autre"));
    // The last case also passes a file holding just "autre", yet the executable alone must be
    // named.
    const std::vector<std::string> cases[] = {
        {"mappings", stub, "-o", path_text(folder / "sortie.usmap")},
        {"mappings", stub},
        {"mappings", stub, "--compare", other},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(run("brix", arguments).errors, format("erreur : exe invalide : {} : en-tête DOS tronqué\n", stub))
            << join(arguments, " ");
    }
}

}  // namespace
}  // namespace marl::test
