#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

/// The times that `part` stands in `text`.
size_t count_of(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

/// A state of a stage's folder that the user can mend (a folder at a document's name or at its temporary file's, an
/// edit list that does not parse) is refused as the other damage is, 409 with its code and in our words, naming the
/// file once, and no job is queued that is sure to fail.
TEST(FolderStates, EachDamagedDocumentIsRefusedInOurWordsNamingItOnce) {
    const TempFolder home;
    const standin::InstalledGame game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path library = home / "speciales";
    RunningApp app(stagewright_command(home / "data", {"--sans-fenetre", "--bibliotheque", path_text(library)},
                                       {{"ProgramFiles", path_text(game.program_files)}}));
    const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
    const Json route =
        app.finished_job(app.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}))["travail"]);
    ASSERT_EQ(route["etat"], "fini") << route.pretty_text();
    const Path stage = library / "col";
    const auto folder_at = [](const Path& path) {
        return [path]() -> std::function<void()> {
            std::filesystem::rename(path, with_suffix(path, ".mis-de-cote"));
            must(create_folders(path));
            return std::function<void()>([path] {
                std::filesystem::remove(path);
                std::filesystem::rename(with_suffix(path, ".mis-de-cote"), path);
            });
        };
    };
    const auto folder_at_new = [](const Path& path) {
        return [path]() -> std::function<void()> {
            must(create_folders(path));
            return std::function<void()>([path] { std::filesystem::remove(path); });
        };
    };
    const auto unparseable_edits = [&] {
        must(write_file(stage / "retouches.json", "{\"format\": \"brix-retouches/1\", "));
        return std::function<void()>([&] { std::filesystem::remove(stage / "retouches.json"); });
    };
    struct Case {
        std::function<std::function<void()>()> make;
        std::string path;
        std::optional<Json> body;
        std::string code;
        Path file;
        std::string reason;  ///< the code of the words that the page gives the refusal's last argument, if any
    };
    const Json plan_body = Json::object({{"plan", plan}});
    const Case cases[] = {
        {folder_at(stage / "plan.json"), "speciales/col/plan", plan_body, "document-illisible", stage / "plan.json",
         "pas-fichier"},
        {folder_at(stage / "plan.json"), "speciales/col/route", Json::object(), "document-illisible",
         stage / "plan.json", "pas-fichier"},
        {folder_at(stage / "plan.json"), "speciales/col/construire", Json::object(), "document-illisible",
         stage / "plan.json", "pas-fichier"},
        {folder_at(stage / "route/route.json"), "speciales/col/route", Json::object(), "document-illisible",
         stage / "route/route.json", "pas-fichier"},
        {folder_at(stage / "route/route.json"), "speciales/col/plan", plan_body, "document-illisible",
         stage / "route/route.json", "pas-fichier"},
        {folder_at_new(stage / "speciale.json.tmp"), "speciales/col/renommer", json(R"({"nom":"Col 2"})"),
         "bibliotheque", stage / "speciale.json.tmp", "pas-fichier"},
        {unparseable_edits, "speciales/col/rendu/vegetation", std::nullopt, "retouches-illisibles",
         stage / "retouches.json", ""},
    };
    for (const Case& each : cases) {
        const auto undo = each.make();
        const auto reply = must(app.request(each.path, each.body));
        const std::string said(as_text(reply.body));
        EXPECT_EQ(reply.status, 409) << each.path << " " << said;
        const Json answer = json(said);
        EXPECT_EQ(answer["code"], each.code) << each.path << " " << said;
        EXPECT_EQ(answer["raison"]["code"].as_string().value_or(""), each.reason) << each.path << " " << said;
        // The message names the file once: by its path, or by its name where the path is a reason's argument.
        const std::string message(answer["erreur"].as_string().value_or(""));
        const std::string file = path_text(each.file.lexically_normal()), name = path_text(each.file.filename());
        EXPECT_TRUE(count_of(message, file) == 1 || (count_of(message, file) == 0 && count_of(message, name) == 1))
            << each.path << " " << said;
        for (const std::string_view english : {" at line ", "syntax error", "unexpected", "Is a directory"}) {
            EXPECT_FALSE(said.contains(english)) << each.path << " " << said;
        }
        undo();
    }
    // No job was queued by the refusals.
    EXPECT_EQ(app.get("travaux").size(), 1U);
}

}  // namespace
}  // namespace marl::test
