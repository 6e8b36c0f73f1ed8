#include <gtest/gtest.h>

#include <future>
#include <set>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "brix-app/library/game.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/library/reasons.hpp"
#include "brix-app/library/steam.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/own_errors.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"
#include "tests/support/mounts.hpp"

namespace brix::app {
namespace {

TEST(Ids, ComeFromNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"Saint-Jean-d’Arc", "saint-jean-d-arc"},
        {"Œuvre Straße", "oeuvre-strasse"},
        {"Ðe þorn", "e-orn"},
        {"İzmir", "i-zmir"},
        {"…!", "speciale"},
        {std::string(40, 'a'), "speciale"},
        {"Montée de la Croix-de-Fer et retour par le col du Glandon", "montee-de-la-croix-de-fer-et-retour-par"},
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(slugify(name), id);
    EXPECT_EQ(game_speciale_id("2e--passage-"), "Brix2ePassage");
    EXPECT_EQ(game_speciale_id(std::string(48, 'a')), "BrixA" + std::string(43, 'a'));
    for (const char* text : {"", "-a", "Abc", "a_b", "a.b", "é"}) EXPECT_FALSE(is_speciale_id(text)) << text;
}

TEST(Summary, TellsOfTheRouteAndTheBuild) {
    const TestApp test;
    test.folder.write("speciales/x.y/speciale.json", "{}");
    test.folder.write("speciales/file", "");
    test.folder.write("speciales/a/speciale.json", "[]");
    test.folder.write("speciales/a/route/route.json",
                      R"({"name":"R","length":12.5,"origin":{"lat":0,"lon":4},"step":1.5,
        "center":[[0,0,7.4],"x",[111319.49079327357,0,9.5]],"surface":["asphalt","asphalt","gravel","asphalt"]})");
    const std::pair<const char*, size_t> built[] = {
        {"brix_s_brixa_P.utoc", 1000}, {"brix_s_brixa_P.ucas", 5000}, {"brix_s_brixa_P.pak", 0}, {"objets.json", 7}};
    for (const auto& [name, size] : built)
        test.folder.write(format("speciales/a/construit/{}", name), std::string(size, 'x'));
    const Json list = test.get("speciales").body;
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]["nom"], "R");
    EXPECT_EQ(list[0]["route"].text(),
              R"({"name":"R","length":13.0,"a":[0.0,4.0],"b":[0.0,5.0],"zmin":7.0,"zmax":10.0,)"
              R"("surfaces":[["asphalt",5.0],["gravel",2.0]],"credits":null,"relief":false})");
    EXPECT_EQ(list[0]["construite"]["octets"], 6000);
    EXPECT_EQ(list[0]["construite"]["fichier"], "brix_s_brixa_P.utoc");
    must(remove_file(test.folder / "speciales/a/construit/brix_s_brixa_P.utoc"));
    EXPECT_TRUE(test.get("speciales/a").body["construite"].is_null());

    test.folder.write("speciales/a/route/route.json", R"({"origin":{"lat":0,"lon":4},"center":[[0,0,0]]})");
    EXPECT_EQ(test.get("speciales/a").body["route"], json(R"({"erreur":"route.json : axe vide"})"));
}

TEST(Summary, TakesASetWhoseSwitchWasCutShortForAbsentWhileAJobHoldsTheStage) {
    const TestApp test;
    test.folder.write("speciales/a/route/route.json", R"({"origin":{"lat":0,"lon":4},"center":[[0,0,0],[1,0,0]]})");
    for (const char* extension : {"ucas", "pak", "utoc"})
        test.folder.write(format("speciales/a/construit/brix_s_brixa_P.{}", extension), "12345");
    const StageFolder stage = must(named_stage(*test.app.stage_library, "a"));
    ASSERT_TRUE(test.get("speciales/a").body["construite"].is_object());
    ASSERT_FALSE(test.get("speciales/a").body["route"].contains("erreur"));

    test.folder.write(
        path_text(set_journal_path(stage.build_dir(), build_file_set(stage)).lexically_relative(test.folder.path())),
        "{}");
    test.folder.write(
        path_text(set_journal_path(stage.route_dir(), geo::route_file_set()).lexically_relative(test.folder.path())),
        "{}");
    {
        // While a job holds the stage, whose runs finish the switches.
        const auto job = must(lock_folder(stage.path, stage_lock_name));
        ASSERT_TRUE(job);
        const Json summary = test.get("speciales/a").body;
        EXPECT_TRUE(summary["construite"].is_null()) << summary.pretty_text();
        EXPECT_EQ(summary["route"], json(R"({"erreur":"route.json : écriture interrompue"})"));
    }
    // Free, the summary finishes them first, or takes away journals that no switch wrote, as here.
    const Json summary = test.get("speciales/a").body;
    EXPECT_TRUE(summary["construite"].is_object()) << summary.pretty_text();
    EXPECT_FALSE(summary["route"].contains("erreur")) << summary.pretty_text();
}

TEST(Library, ReadsNothingButPlainFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipe stands in a folder";
#else
    // A cached answer that cannot be read is made again: of this route, which is no route, the summary fails, the
    // preview refuses it and the tree list is empty.
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"speciale.json", "GET speciales", "200"},
        {"speciale.json", "GET speciales/a", "200"},
        {"route/route.json", "GET speciales", "200"},
        {"route/relief-retouche.txt", "GET speciales", "200"},
        {"retouches.json", "GET speciales", "200"},
        {"retouches.json", "GET speciales/a/retouches", "409 retouches-illisibles"},
        {"retouches.json", "POST speciales/a/construire", "409 retouches-illisibles"},
        {"apercu.json", "GET speciales/a/apercu", "409 document-illisible"},
        {"route/arbres.json", "GET speciales/a/arbres", "200"},
        {"construit/objets.json", "GET speciales/a/objets", "200"},
    };
    for (const auto& [name, call, outcome] : cases) {
        const TestApp test;
        const Path stage = test.folder / "speciales/a";
        test.folder.write("speciales/a/speciale.json", R"({"nom":"A","plan":{"monde":{}}})");
        test.folder.write("speciales/a/route/route.json", "{}");
        std::ignore = remove_file(stage / to_path(name));
        must(create_folders((stage / to_path(name)).parent_path()));
        ASSERT_EQ(::mkfifo((stage / to_path(name)).c_str(), 0600), 0) << name;

        const auto [method, path] = *split_once(call, " ");
        auto answer = std::async(std::launch::async, [&] { return test.call(method, path); });
        const bool answered = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!answered) ::close(::open((stage / to_path(name)).c_str(), O_WRONLY | O_NONBLOCK));  // lets it go on
        EXPECT_TRUE(answered) << call << " waits for a writer of the named pipe " << name;
        const Response response = answer.get();
        EXPECT_EQ(Answer(response.status, json(response.body)).outcome(), outcome) << call << ", " << name;
    }
#endif
}

/// A stage folder swapped for a link or a file after the request's checks is refused when it is held, in the words of
/// those checks, naming the stage folder.
TEST(Library, HoldsOnlyAStageFolderThatStandsAtItsName) {
    const TestApp test;
    StageLibrary library(test.folder / "speciales");
    must(create_folders(test.folder / "ailleurs"));
    for (const std::string_view kind : {"link", "file"}) {
        if (on_windows && kind == "link") continue;  // a link to a folder needs a right that tests do not have
        const Path stage = library.folder / "a";
        std::ignore = remove_tree(stage);
        if (kind == "link") {
            must(create_folders(library.folder));
            std::filesystem::create_symlink(test.folder / "ailleurs", stage);
        } else {
            test.folder.write("speciales/a", "");
        }
        const auto held = hold_stage_folder(library, must(named_stage(library, "a")));
        ASSERT_FALSE(held) << kind;
        EXPECT_EQ(held.error().message,
                  path_text(stage) + (kind == "link" ? " : un lien, pas un dossier" : " : pas un dossier"));
    }
}

/// A folder held is told to lie on the mount of the folder held around it, or not, by the holds themselves: whatever is
/// mounted at its name, or taken away, once it is held.
TEST(Library, TellsAFolderMountedInAnotherFromOneOfItsOwn) {
    const TempFolder folder;
    for (const char* made : {"a/own", "a/mounted", "b"}) must(create_folders(folder / made));
    std::string why_not;
    auto mount = test::BindMount::make(folder / "b", folder / "a/mounted", why_not);
    if (!mount) GTEST_SKIP() << "no bind mount here: " << why_not;
    const Folder around = must(Folder::open(folder / "a"));
    const Folder own = must(around.open_folder("own"));
    const Folder mounted = must(around.open_folder("mounted"));
    EXPECT_TRUE(on_mount_of(own, around));
    EXPECT_FALSE(on_mount_of(mounted, around));
    // The name now leads to the folder beneath, and then another mount is made at the other name: the holds are still
    // of the folders they were.
    mount.reset();
    EXPECT_FALSE(on_mount_of(mounted, around));
    auto again = test::BindMount::make(folder / "b", folder / "a/own", why_not);
    ASSERT_TRUE(again) << why_not;
    EXPECT_TRUE(on_mount_of(own, around));
}

/// Each of our reasons is one code and one text, and an error that carries it gives back its code and values, however
/// it is worded; the system's errors never do, even in our words.
TEST(Library, NamesItsOwnReasonsByACode) {
    std::set<std::string_view> codes;
    std::set<std::string_view> patterns;
    for (const ReasonWords& words : reason_words) {
        EXPECT_TRUE(codes.insert(words.code).second) << words.code;
        EXPECT_TRUE(patterns.insert(words.pattern).second) << words.pattern;
        EXPECT_EQ(&words_of(words.reason), &words) << words.code;
        const Said said = say(words.reason, {"/l/a", "7"});
        EXPECT_EQ(said.reason.code, words.code);
        // An error of ours that carries a reason is of a path alone.
        if (!words.pattern.starts_with("{}") || words.pattern.find("{}", 2) != std::string_view::npos) continue;
        const IoError error = reason_error(words.reason, "/l/a");
        EXPECT_EQ(error.message, said.text);
        EXPECT_TRUE(error.code == words.like) << words.code;
        const Reason found = reason_of(error);
        EXPECT_EQ(found.code, words.code) << said.text;
        EXPECT_EQ(found.args, std::vector<std::string>{"/l/a"}) << said.text;
    }

    const std::pair<IoError, Reason> cases[] = {
        {{marl::OwnError::not_a_plain_file, "/l/a : pas un fichier ordinaire"}, {"pas-fichier", {"/l/a"}}},
        {marl::not_a_plain_file_error(), {}},  // after no path
        {{std::make_error_code(std::errc::invalid_argument), "/l/a : pas un dossier"}, {}},
        {{std::make_error_code(std::errc::no_such_file_or_directory), "/l/a : déplacé pendant le travail"}, {}},
        {{OwnReason::not_a_folder, "/l/a : pas un dossier : Permission denied"}, {}},
    };
    for (const auto& [error, reason] : cases) {
        const Reason found = reason_of(error);
        EXPECT_EQ(found.code, reason.code) << error.message;
        EXPECT_EQ(found.args, reason.args) << error.message;
    }
    EXPECT_EQ(reason_of(moved_folder_error("/l/a")).code, "deplace");
    EXPECT_TRUE(moved_folder_error("/l/a").not_found());
}

#ifndef _WIN32
/// A pipe at a stage's metadata is refused as damaged, in the file layer's words, and the refusal gives the page its
/// code.
TEST(Library, NamesTheFileLayersOwnReasonByItsCode) {
    const TempFolder folder;
    const StageFolder stage{"a", folder / "a"};
    must(create_folders(stage.path));
    ASSERT_EQ(::mkfifo(stage.meta_file().c_str(), 0600), 0);
    const auto read = try_read_speciale_meta(stage);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, "document-illisible");
    EXPECT_EQ(read.error().message,
              "speciale.json illisible : " + path_text(stage.meta_file()) + " : pas un fichier ordinaire");
    EXPECT_EQ(read.error().reason.code, "pas-fichier");
    EXPECT_EQ(read.error().reason.args, std::vector<std::string>{path_text(stage.meta_file())});
}
#endif

TEST(Library, RefusesAFolderOfItsOwnThatIsAFolderOfTheGame) {
    const TempFolder folder;
    const Path game = folder / "Jeu";
    must(create_folders(game / "Content/Paks"));
    std::vector<std::pair<Path, bool>> cases = {
        {game / "Content/x", true},   {game / "Content/Paks/y", true},   {game, true},
        {folder / "dehors/z", false}, {game / "Content/../../z", false},
    };
    if (!on_windows) {  // where making a link takes a right that tests do not have
        std::filesystem::create_directory_symlink(game / "Content", folder / "lien");
        cases.emplace_back(folder / "lien/z", true);
    }
    // A folder of the game, or beside it, mounted elsewhere.
    must(create_folders(game / "Content/x/col"));
    must(create_folders(folder / "dehors/w"));
    std::vector<test::BindMount> mounts;
    for (const auto& [from, at, in_game] : {std::tuple(game / "Content/x", folder / "lie-x", true),
                                            std::tuple(folder / "dehors/w", folder / "lie-w", false)}) {
        must(create_folders(at));
        std::string why_not;
        auto mount = test::BindMount::make(from, at, why_not);
        if (!mount) break;  // where mounting takes a right that the test does not have
        mounts.push_back(std::move(*mount));
        cases.emplace_back(at, in_game);
        cases.emplace_back(at / "col", in_game);
        cases.emplace_back(at / "col/route", in_game);
    }
    for (const auto& [place, in_game] : cases) {
        const auto refused = refuse_in_game({folder / "dehors", place}, game / "Content/Paks");
        EXPECT_EQ(!refused, in_game) << path_text(place);
        if (!refused) {
            EXPECT_EQ(refused.error().text(), path_text(place) + " est dans le dossier du jeu");
        }
    }
}

TEST(Steam, FindsTheGameInTheFirstLibraryThatReallyHoldsIt) {
    const TempFolder folder;
    std::string libraries;
    const auto add_library = [&](std::string_view name, std::string_view manifest) {
        folder.write(format("{}/steamapps/appmanifest_" BRIX_STEAM_APP_ID ".acf", name), manifest);
        folder.write(format("{}/steamapps/common/Rally/marl/Content/Paks/x", name), "");
        folder.write(format("{}/steamapps/marl/Content/Paks/x", name), "");
        libraries += format(R"("0" {{ "PATH" "{}" }})", replace_all(path_text(folder / name), "\\", "\\\\"));
        folder.write("Steam/steamapps/libraryfolders.vdf", libraries + R"("path" "cut short)");
        return find_steam_game(std::vector{folder / "absent", folder / "Steam"});
    };
    EXPECT_FALSE(add_library("climbing", R"("installdir" "..")"));
    EXPECT_FALSE(add_library("installing", R"("installdir" "Other")"));
    const auto game = add_library("jeux vidéo", R"("AppState" { "installDir" "Rally" "buildid" "1234" })");
    EXPECT_EQ(game.value().paks, folder / "jeux vidéo/steamapps/common/Rally/marl/Content/Paks");
    EXPECT_EQ(game.value().build, "1234");
}

TEST(Game, RefusesMappingsNamedForAnotherBuild) {
    for (const char* name : {"MARL-123456.usmap", "MARL-99999.usmap", "types.usmap", "999999a.usmap"}) {
        EXPECT_TRUE(usmap_matches_build(name, "123456")) << name;
    }
    EXPECT_EQ(usmap_matches_build("MARL-999999.usmap", "123456").error().args,
              (std::vector<std::string>{"999999", "123456"}));
}

}  // namespace
}  // namespace brix::app
