#include <gtest/gtest.h>

#include <tuple>

#include "standin/game/host.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/mounts.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// A library that the system lets nobody write any more, once a stage was made there: each request and each job that
/// would write there answers in its words, naming the file or folder that could not be written.
TEST(FolderStates, AReadOnlyLibraryIsNamed) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path library = home / "speciales", read_only = home / "lecture seule";
    const auto start = [&](const Path& at) {
        return stagewright_command(home / "data", {"--sans-fenetre", "--bibliotheque", path_text(at)},
                                   {{"ProgramFiles", path_text(game.program_files)}});
    };
    {
        RunningApp app(start(library));
        const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
        const Json route =
            app.finished_job(app.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}))["travail"]);
        ASSERT_EQ(route["etat"], "fini") << route.pretty_text();
    }
    must(create_folders(read_only));
    std::string why_not;
    const auto mount = BindMount::make(library, read_only, why_not);
    if (!mount) GTEST_SKIP() << why_not;
    ASSERT_TRUE(mount->make_read_only());

    RunningApp app(start(read_only));
    // Each request names the first file that it could not write.
    const std::tuple<std::string, Json, std::string> requests[] = {
        {"speciales", json(R"({"nom":"Autre","a":[45,4],"b":[45.1,4]})"), ".autre.tmp"},
        {"speciales/col/renommer", json(R"({"nom":"Col 2"})"), "col/speciale.json.tmp"},
        {"speciales/col/retouches", json(R"({"format":"brix-retouches/1","retouches":[]})"), "col/retouches.json.tmp"},
    };
    for (const auto& [path, body, file] : requests) {
        const std::string refused = path_text(read_only / file) + " : Read-only file system";
        const auto reply = must(app.request(path, body));
        EXPECT_EQ(reply.status, 500) << path;
        EXPECT_EQ(json(as_text(reply.body)), Json::object({{"erreur", "bibliothèque : " + refused},
                                                           {"code", "bibliotheque"},
                                                           {"args", Json::array_of(std::vector{refused})}}))
            << path;
    }
    const Json build = app.finished_job(app.post("speciales/col/construire")["travail"]);
    EXPECT_EQ(build["etat"], "echec");
    const Json& journal = build["journal"];
    ASSERT_GT(journal.size(), 0U);
    EXPECT_EQ(journal[journal.size() - 1],
              format("lancement impossible : {} : Read-only file system", path_text(read_only / "col/construit")));
}

}  // namespace
}  // namespace marl::test
