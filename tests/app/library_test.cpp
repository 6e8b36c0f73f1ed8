#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "standin/game/game.hpp"
#include "tests/app/running_app.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/must.hpp"

namespace marl::test {
namespace {

/// Two Stagewright on one library, each from a folder of its own as two installs are.
struct SharedLibrary : testing::Test {
    void SetUp() override {
        for (const char* install : {"a", "b"}) {
            must(create_folders(home / install));
            for (const char* name : {"stagewright", "brix"}) {
                const Path copy = with_suffix(home / install / name, program_suffix);
                must(copy_contents(program(name), copy));
                must(make_executable(copy));
            }
        }
    }

    [[nodiscard]] Command start(std::string_view install) const {
        Command command =
            stagewright_command(home / install / "data", {"--sans-fenetre", "--bibliotheque", path_text(library)});
        command.program = with_suffix(home / install / "stagewright", program_suffix);
        return command;
    }

    /// Three threads of each app post to `path` one after another, `rounds` times each; gives every answer that is
    /// not one of the `expected` statuses, and puts the bodies of the others into `bodies`.
    static std::vector<std::string> unexpected_answers(std::span<RunningApp* const> apps, int rounds,
                                                       const std::function<Json(int)>& body_of, std::string_view path,
                                                       const std::set<int>& expected,
                                                       std::vector<Json>* bodies = nullptr) {
        constexpr int threads_an_app = 3;
        std::mutex lock;
        std::vector<std::string> unexpected;
        {
            std::vector<std::jthread> threads;
            for (RunningApp* app : apps) {
                for (int thread = 0; thread < threads_an_app; ++thread) {
                    threads.emplace_back([&, app, thread] {
                        for (int round = 0; round < rounds; ++round) {
                            const auto reply = app->request(path, body_of(thread * rounds + round));
                            const std::lock_guard held(lock);
                            if (!reply) {
                                unexpected.push_back("no answer");
                            } else if (!expected.contains(reply->status)) {
                                unexpected.push_back(format("{} {}", reply->status, as_text(reply->body)));
                            } else if (bodies) {
                                bodies->push_back(json(as_text(reply->body)));
                            }
                        }
                    });
                }
            }
        }
        return unexpected;
    }

    TempFolder home;
    Path library = home / "speciales";
};

TEST_F(SharedLibrary, TakesTheChangesOfBothAppsWhole) {
    RunningApp first(start("a"));
    RunningApp second(start("b"));
    RunningApp* const apps[] = {&first, &second};
    const Json points = json(R"({"nom":"Col","a":[45,4],"b":[45.1,4]})");
    ASSERT_EQ(first.post("speciales", points)["id"], "col");

    constexpr int rounds = 20;
    const auto named = [](int i) { return Json::object({{"nom", format("nom {}", i)}}); };
    EXPECT_EQ(unexpected_answers(apps, rounds, named, "speciales/col/renommer", {200}), std::vector<std::string>());
    const auto placed = [](int i) { return Json::object({{"lieu", format("lieu {}", i)}}); };
    EXPECT_EQ(unexpected_answers(apps, rounds, placed, "speciales/col/lieu", {200}), std::vector<std::string>());
    // Both apps save from the same version: one of each pair is told that the other came first.
    const auto edited = [](int) { return json(R"({"format":"brix-retouches/1","version":0,"retouches":[]})"); };
    EXPECT_EQ(unexpected_answers(apps, rounds, edited, "speciales/col/retouches", {200, 409}),
              std::vector<std::string>());
    const Json meta = json(must(read_text_file(library / "col/speciale.json")));
    EXPECT_TRUE(meta["nom"].as_string().value_or("").starts_with("nom ")) << meta.pretty_text();
    EXPECT_TRUE(meta["lieu"].as_string().value_or("").starts_with("lieu ")) << meta.pretty_text();

    // Stages made at once under one name each get an id of their own.
    std::vector<Json> made;
    EXPECT_EQ(unexpected_answers(
                  apps, 4, [&](int) { return points; }, "speciales", {201}, &made),
              std::vector<std::string>());
    std::set<std::string> ids;
    for (const Json& answer : made) ids.insert(std::string(answer["id"].as_string().value_or("")));
    EXPECT_EQ(ids.size(), made.size());
    EXPECT_EQ(second.get("speciales").size(), 1 + made.size());
}

#ifndef _WIN32  // the build waits in a shell script
/// While one app builds a stage, the other refuses what would route or build that stage, or install it, as the first
/// refuses a second job of its own; a change of its name is no job and goes through. Once the build has ended, the
/// library shows what it built, and the other app may route the stage again.
TEST_F(SharedLibrary, SeeAStageThatTheOtherAppRoutesOrBuildsAsBusy) {
    const auto game = must(standin::write_game(standin::describe_game(), home / "game"));
    const Path go = home / "go";
    // The words of BRIX_JOB_WRAP part at spaces, which the test's folder holds: the script has a folder of its own.
    const TempFolder wrapping("brix-wait-");
    const Path wrapper = wrapping / "wait.sh";
    must(write_file(wrapper, format("while [ ! -e '{}' ]; do sleep 0.05; done\nexec \"$@\"\n", path_text(go))));
    Command building = start("a");
    building.environment.insert(building.environment.end(), {{"ProgramFiles", path_text(game.program_files)},
                                                             {"ProgramW6432", path_text(game.program_files)},
                                                             {"BRIX_JOB_WRAP", "/bin/sh " + path_text(wrapper)}});
    Command other = start("b");
    other.environment.insert(other.environment.end(), {{"ProgramFiles", path_text(game.program_files)},
                                                       {"ProgramW6432", path_text(game.program_files)}});
    RunningApp first(building);
    RunningApp second(other);
    const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
    const Json longer = json(must(read_text_file(source_file("examples/plan-10km.json"))));
    const Json routed =
        first.finished_job(first.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}))["travail"]);
    ASSERT_EQ(routed["etat"], "fini") << routed.pretty_text();
    const Json build = first.post("speciales/col/construire")["travail"];
    ASSERT_TRUE(eventually([&] { return first.get("travaux/" + build.text())["etat"] == "en-cours"; }));

    struct Row {
        std::string_view path;
        Json body;
        int status;
        std::string_view code;
    };
    const Row rows[] = {
        {"speciales/col/plan", Json::object({{"plan", longer}}), 409, "deja-en-cours"},
        {"speciales/col/route", Json::object(), 409, "deja-en-cours"},
        {"speciales/col/construire", Json::object(), 409, "deja-en-cours"},
        {"jeu/installer", Json::object(), 409, "travail-en-cours"},
        {"speciales/col/renommer", Json::object({{"nom", "Col du matin"}}), 200, ""},
    };
    for (const Row& row : rows) {
        for (RunningApp* app : {&second, &first}) {
            const auto reply = app->request(row.path, row.body);
            ASSERT_TRUE(reply) << row.path;
            const Json answer = json(as_text(reply->body));
            EXPECT_EQ(reply->status, row.status) << row.path << " " << answer.text();
            if (!row.code.empty()) {
                EXPECT_EQ(answer["code"], row.code) << row.path;
            }
            // A job queued wrongly would keep the next rows busy for the app that queued it.
            if (answer["travail"].as_u64()) {
                std::ignore = app->request(format("travaux/{}/arreter", answer["travail"].text()), Json::object());
                app->finished_job(answer["travail"]);
            }
        }
    }

    must(write_file(go, std::string()));
    const Json built = first.finished_job(build);
    ASSERT_EQ(built["etat"], "fini") << built.pretty_text();
    const Json stage = second.get("speciales/col");
    EXPECT_FALSE(stage["construite"].is_null()) << stage.pretty_text();
    EXPECT_LT(stage["route"]["length"].as_f64().value_or(0), 5000) << "the route that was built is the one shown";
    EXPECT_TRUE(stage["travail"].is_null());
    EXPECT_EQ(run("brix", {"check", path_text(library / "col/construit/brix_s_brixcol_P.utoc")}).code, 0);

    const Json again =
        second.finished_job(second.post("speciales/col/plan", Json::object({{"plan", longer}}))["travail"]);
    EXPECT_EQ(again["etat"], "fini") << again.pretty_text();
    EXPECT_GT(first.get("speciales/col")["route"]["length"].as_f64().value_or(0), 9000);
}
#endif

#ifndef _WIN32  // there, the library that the app holds cannot be moved away, nor a folder above it
/// Each file under `root`, with its size, links not followed.
std::map<std::string, uintmax_t> tree_of(const Path& root) {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        files[entry.path().lexically_relative(root).string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
}

/// The library is moved away after the start and another folder stands where its name leads: a link put at its name,
/// a folder put there, or a link on its way pointed elsewhere. The app writes nothing there and says why.
TEST(MovedLibrary, IsWrittenNeitherByRequestsNorByJobs) {
    const std::string_view swaps[] = {"link", "folder", "parent link"};
    for (const std::string_view swap : swaps) {
        TempFolder home;
        must(create_folders(home / "real1"));
        std::filesystem::create_directory_symlink(home / "real1", home / "p");
        const Path library = home / "p/speciales";
        RunningApp app(stagewright_command(home / "data", {"--sans-fenetre", "--bibliotheque", path_text(library)}));
        const Json route = app.post("speciales", json(R"({"nom":"Col","a":[45,4],"b":[45.1,4]})"))["travail"];
        std::ignore = app.request(format("travaux/{}/arreter", route.text()), Json::object());
        app.finished_job(route);

        const Path other = home / "autre";
        std::filesystem::copy(home / "real1/speciales", other, std::filesystem::copy_options::recursive);
        if (swap == "parent link") {
            must(create_folders(home / "real2"));
            must(rename_file(other, home / "real2/speciales"));
            must(remove_file(home / "p"));
            std::filesystem::create_directory_symlink(home / "real2", home / "p");
        } else {
            must(rename_file(home / "real1/speciales", home / "real1/moved"));
            if (swap == "link") std::filesystem::create_directory_symlink(other, library);
            if (swap == "folder") must(rename_file(other, library));
        }
        const Path taken = must(resolve_path(library));
        const auto before = tree_of(taken);

        const std::string said = format("bibliothèque : {} : déplacé pendant le travail", path_text(library));
        for (const std::string_view path : {"speciales", "speciales/col/route", "speciales/col/renommer"}) {
            const auto reply = app.request(path, json(R"({"nom":"Autre","a":[45,4],"b":[45.1,4]})"));
            ASSERT_TRUE(reply) << swap << " " << path;
            EXPECT_EQ(reply->status, 500) << swap << " " << path;
            const Json refusal = json(as_text(reply->body));
            EXPECT_EQ(refusal["erreur"], said) << swap << " " << path;
            // The reason beside the French words, for the page to word in its language.
            EXPECT_EQ(refusal["raison"],
                      Json::object({{"code", "deplace"}, {"args", Json::array({path_text(library)})}}))
                << swap << " " << path;
        }
        EXPECT_EQ(tree_of(taken), before) << swap;
    }
}
#endif

/// A stage routed by `brix`, whose documents another program, a disk or a hand then damages: the app says so, naming
/// the file, and writes nothing over it.
TEST(DamagedDocuments, AreRefusedNamedAndLeftAsTheyStand) {
    TempFolder home;
    const Path library = home / "speciales";
    RunningApp app(stagewright_command(home / "data", {"--sans-fenetre", "--bibliotheque", path_text(library)}));
    const Json plan = json(must(read_text_file(source_file("examples/plan-2km.json"))));
    const Json made = app.post("speciales", Json::object({{"nom", "Col"}, {"plan", plan}}));
    ASSERT_EQ(app.finished_job(made["travail"])["etat"], "fini");
    const Json meta = app.get("speciales/col")["meta"];

    const std::pair<std::string_view, std::vector<std::string_view>> documents[] = {
        {"speciale.json", {"renommer", "lieu", "route"}},
        {"route/route.json", {"apercu", "rendu", "arbres"}},
    };
    for (const auto& [name, requests] : documents) {
        const Path file = library / "col" / name;
        const std::string good = must(read_text_file(file));
        const std::string damaged = replace_all(good, ",", ",,");
        must(write_file(file, damaged));
        for (const std::string_view request : requests) {
            const bool reads = request == "apercu" || request == "rendu" || request == "arbres";
            const auto reply = reads ? app.request(format("speciales/col/{}", request))
                                     : app.request(format("speciales/col/{}", request),
                                                   Json::object({{"nom", "Autre"}, {"lieu", "Ailleurs"}}));
            ASSERT_TRUE(reply) << request;
            const Json answer = json(as_text(reply->body));
            EXPECT_EQ(reply->status, 409) << request << ": " << answer.text();
            EXPECT_EQ(answer["code"], "document-illisible") << request << ": " << answer.text();
            EXPECT_EQ(answer["args"][0], path_text(Path(name).filename())) << request;
        }
        EXPECT_EQ(must(read_text_file(file)), damaged) << name;
        must(write_file(file, good));
    }
    EXPECT_EQ(app.post("speciales/col/renommer", json(R"({"nom":"Autre"})"))["meta"]["plan"], meta["plan"]);
}

}  // namespace
}  // namespace marl::test
