#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>

#include "brix-app/drawing/cached_answer.hpp"
#include "brix-app/host/dispatch.hpp"
#include "brix-app/library/documents.hpp"
#include "brix-app/library/leftovers.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/platform/file_faults.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-geo/plan/run.hpp"
#include "marl-geo/route/folder_reader.hpp"
#include "marl-iostore/container_set.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/mounts.hpp"

namespace brix::app {
namespace {

using testing::StartsWith;

struct Stages : testing::Test, TestApp {
    static Json example(std::string_view name) { return json(must(read_text_file(source_file("examples") / name))); }

    /// Gives the id, once the route job has ended.
    Json create(std::string_view name, const Json& plan = example("plan-2km.json")) const {
        const Json answer = post("speciales", Json::object({{"nom", name}, {"plan", plan}})).body;
        finished_job(answer["travail"]);
        return answer["id"];
    }

    static constexpr std::string_view empty_edits = R"({"format":"brix-retouches/1","version":1,"retouches":[]})";

    /// The stage `name`, made, with a short road laid from its plan, as its route job would leave it, and an empty edit
    /// list: every request on it may run.
    [[nodiscard]] Path stage_with_a_road_of_its_plan(std::string_view name) const {
        create(name);
        const Path at = folder / "speciales" / to_path(name);
        stage::Route route = standin::straight_route(100);
        route.origin = {45, 4};
        must(standin::write_route(route, at / "route"));
        must(write_file(at / "route" / geo::plan_fingerprint_file,
                        geo::plan_fingerprint(must(read_text_file(at / "plan.json")))));
        must(write_file(at / "retouches.json", empty_edits));
        return at;
    }

    std::string command_of(const Json& job) const { return std::string(*finished_job(job)["journal"][0].as_string()); }
};

TEST_F(Stages, GetIdsThatCollideNeitherInTheLibraryNorInTheGame) {
    EXPECT_EQ(create("Col 1"), "col-1");
    EXPECT_EQ(create("col 1 !"), "col-1-2");
    EXPECT_EQ(create("Col1"), "col1-3");
    EXPECT_EQ(create("Nul"), "nul-2") << "Windows can make no folder of that name";
    EXPECT_EQ(get("speciales").body.size(), 4U);
}

TEST_F(Stages, AreNotCreatedFromABadBody) {
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "400 nom"},
        {R"({"nom":" \t"})", "400 nom"},
        {format(R"({{"nom":"{}"}})", std::string(121, 'a')), "400 nom"},
        {R"({"nom":"a","a":[45,4],"b":[91,4]})", "400 points"},
        {R"({"nom":"a","a":[45,4],"b":[45,5],"via":[[45]]})", "400 via"},
        {R"({"nom":"a","a":[45,4],"b":[45,5],"via":"x"})", "400 via-trop"},
        {R"({"nom":"a","a":[45,4],"b":[45,5],"epreuve":"a\u0007"})", "400 nom"},
        {R"({"nom":"a","plan":{"points":[[45,4]]}})", "400 plan"},
    };
    for (const auto& [body, outcome] : cases) EXPECT_EQ(post("speciales", json(body)).outcome(), outcome) << body;
    EXPECT_FALSE(is_folder(folder / "speciales"));
}

TEST_F(Stages, MadeFromPointsFollowTheRoads) {
    const Answer made = post("speciales", json(R"({"nom":" Été ","a":[45,4],"via":[[45.1,4]],"b":[45.2,4],"lieu":7})"));
    EXPECT_EQ(made.status, 201);
    const Json meta = get("speciales/ete").body["meta"];
    EXPECT_EQ(meta["nom"], "Été");
    EXPECT_EQ(meta["via"], json("[[45.1,4.0]]"));
    EXPECT_FALSE(meta.contains("lieu"));
    EXPECT_EQ(json(must(read_text_file(folder / "speciales/ete/plan.json"))), meta["plan"]);
    EXPECT_EQ(meta["plan"]["troncons"][1]["mode"], "route");
}

TEST_F(Stages, RefuseWorkThatTheyAreNotReadyFor) {
    create("a");
    EXPECT_EQ(post("speciales/a/construire").outcome(), "409 route-absente");
    EXPECT_EQ(post("speciales/b/route").outcome(), "409 sans-a-b");
    EXPECT_EQ(post("speciales/b/renommer", json(R"({"nom":"x"})")).outcome(), "404 speciale-inconnue");

    folder.write("speciales/a/route/route.json", "{}");
    // A route of another plan that the job at work draws again is that job's to tell of.
    folder.write("speciales/a/route/plan-empreinte.txt", "0000000000000000\n");
    block_jobs("a");
    for (const char* action : {"construire", "route", "plan"}) {
        const Json body = Json::object({{"plan", example("plan-2km.json")}});
        EXPECT_EQ(post(format("speciales/a/{}", action), body).outcome(), "409 deja-en-cours");
    }
    must(remove_file(*app.game.usmap_path));
    EXPECT_EQ(post("speciales/a/construire").outcome(), "409 usmap-absent");
}

TEST_F(Stages, AreRoutedAgainBeforeABuildWhenTheirReliefEditsChanged) {
    create("a");
    folder.write("speciales/a/route/route.json", "{}");
    const Json plain = post("speciales/a/construire").body["travail"];
    EXPECT_EQ(plain, 2);
    EXPECT_TRUE(command_of(plain).ends_with("construit --id BrixA"));

    folder.write("speciales/a/retouches.json", example("edits.json").text());
    EXPECT_EQ(get("speciales/a").body["relief_suivi"], false);
    // The route that the build draws first is of the stage's plan, whatever plan the one that stands was drawn from.
    folder.write("speciales/a/route/plan-empreinte.txt", "0000000000000000\n");
    EXPECT_EQ(post("speciales/a/construire").body["travail"], 4);
    EXPECT_TRUE(command_of(3).starts_with("$ brix route ") && command_of(3).ends_with("retouches.json"));
    EXPECT_TRUE(command_of(4).ends_with("retouches.json"));

    folder.write("speciales/a/route/relief-retouche.txt", "958836e3753a5d3e\n");
    EXPECT_EQ(get("speciales/a").body["relief_suivi"], true);
}

TEST_F(Stages, QueueNoJobOverAnEditListThatCannotBeRead) {
    create("a");
    folder.write("speciales/a/route/route.json", "{}");
    const Json meta = get("speciales/a").body["meta"];
    const size_t jobs = get("travaux").body.size();
    const std::pair<std::string, std::string> lists[] = {
        {"{{{", "not JSON"},
        {"[1,2]", "not an edit list"},
        {R"({"format":"brix-retouches/1","version":1,"retouches":[)" + std::string(1 << 20, ' ') + "]}", "too large"},
    };
    for (const auto& [text, what] : lists) {
        folder.write("speciales/a/retouches.json", text);
        const Answer read = get("speciales/a/retouches");
        ASSERT_EQ(read.outcome(), "409 retouches-illisibles") << what;
        for (const char* action : {"construire", "route", "plan"}) {
            const Answer refused =
                post(format("speciales/a/{}", action), Json::object({{"plan", example("plan-2km.json")}}));
            EXPECT_EQ(refused.outcome(), "409 retouches-illisibles") << action << ", " << what;
            EXPECT_EQ(refused.body["erreur"], read.body["erreur"]) << action << ", " << what;
        }
    }
    EXPECT_EQ(get("travaux").body.size(), jobs);
    EXPECT_EQ(get("speciales/a").body["meta"], meta);

    // Off a generated world, a route uses no edits, so theirs do not hold it back.
    Json plan = example("plan-2km.json");
    std::ignore = plan.remove("monde");
    EXPECT_EQ(post("speciales/a/plan", Json::object({{"plan", plan}})).status, 201);
}

#ifndef _WIN32  // there, the library held from the start cannot be moved away, nor a folder above it
/// Each file under `root`, with its size, links not followed.
std::map<std::string, uintmax_t> tree_of(const Path& root) {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        files[entry.path().lexically_relative(root).string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
}

/// Once the app has started, its library is moved away, and another library put where its name leads: behind a link
/// into the game, as another folder, or through a link on its way that is pointed elsewhere. Neither a request nor a
/// job queued before writes there: they are refused, naming the library.
TEST_F(Stages, WriteNothingIntoAnotherFolderAtTheLibrarysNameAfterTheStart) {
    const Path library = folder / "p/speciales";
    const std::string moved = path_text(library) + " : déplacé pendant le travail";
    struct Swap {
        std::string_view how;
        Path taken;  ///< where the library's name leads once swapped
    };
    const Swap swaps[] = {
        {"a link into the game", folder / "jeu/Content/lib2"},
        {"another folder", folder / "real1/autre"},
        {"a link on the way pointed elsewhere", folder / "real2/speciales"},
    };
    const std::string_view requests[] = {"speciales", "speciales/a/plan", "speciales/a/construire", "jeu/installer",
                                         "a job queued before"};
    for (const Swap& swap : swaps) {
        for (const std::string_view request : requests) {
            for (const char* name : {"p", "real1", "real2", "jeu"}) must(remove_tree(folder / name));
            must(create_folders(folder / "real1"));
            std::filesystem::create_directory_symlink(folder / "real1", folder / "p");
            app.stage_library = std::make_shared<StageLibrary>(library);
            must(hold_library(*app.stage_library));
            create("a");
            folder.write("real1/speciales/a/route/route.json", "{}");
            must(create_folders(folder / "real1/speciales/a/construit"));
            must(marl::iostore::write_container_set(
                folder / "real1/speciales/a/construit", speciale_container_name("a"), "../../../",
                [](marl::iostore::ContainerWriter& writer) {
                    return writer.add_chunk({.id = 7, .type = marl::iostore::ChunkType::BulkData}, std::nullopt,
                                            Bytes(10, 1));
                }));
            std::optional<uint32_t> blocker;
            Json queued;
            if (request == "a job queued before") {
                blocker = block_jobs();
                queued = post("speciales/a/route").body["travail"];
            }

            must(create_folders(swap.taken.parent_path()));
            std::filesystem::copy(folder / "real1/speciales", swap.taken, std::filesystem::copy_options::recursive);
            if (swap.how == "a link on the way pointed elsewhere") {
                must(remove_file(folder / "p"));
                std::filesystem::create_directory_symlink(folder / "real2", folder / "p");
            } else {
                must(rename_file(folder / "real1/speciales", folder / "real1/moved"));
                if (swap.how == "a link into the game") std::filesystem::create_directory_symlink(swap.taken, library);
                if (swap.how == "another folder") must(rename_file(swap.taken, library));
            }
            const Path taken = swap.how == "another folder" ? library : swap.taken;
            const auto before = tree_of(taken);

            const std::string what = format("{}, {}", swap.how, request);
            if (blocker) {
                app.job_table->stop_job(*blocker);
                const Json job = finished_job(queued);
                EXPECT_EQ(job["etat"], "echec") << what;
                EXPECT_EQ(job["journal"][1], "lancement impossible : " + moved) << what;
            } else {
                const Answer refused = post(request, Json::object({{"nom", "B"}, {"plan", example("plan-2km.json")}}));
                EXPECT_EQ(refused.outcome(), "500 bibliotheque") << what << " " << refused.body.text();
                EXPECT_EQ(refused.body["args"][0], moved) << what;
            }
            EXPECT_TRUE(eventually([&] { return !app.job_table->any_job_active(); }));
            EXPECT_EQ(tree_of(taken), before) << what;
        }
    }
}
#endif

#ifdef _WIN32
/// There, the library that the start holds cannot be moved away while the app runs, so its name leads to it.
TEST_F(Stages, KeepTheLibraryFromBeingMovedWhileTheAppRuns) {
    must(hold_library(*app.stage_library));
    EXPECT_FALSE(rename_file(folder / "speciales", folder / "moved"));
    app.stage_library->held.reset();
    EXPECT_TRUE(rename_file(folder / "speciales", folder / "moved"));
}
#endif

TEST_F(Stages, AreNotBuiltWhileAnInstallCopiesThem) {
    create("a");
    folder.write("speciales/a/route/route.json", "{}");
    Json route;
    {
        const auto hold = app.job_table->hold_builds();
        ASSERT_TRUE(hold);
        EXPECT_FALSE(app.job_table->hold_builds());
        EXPECT_EQ(post("speciales/a/construire").outcome(), "409 installation-construction");
        folder.write("speciales/a/retouches.json", example("edits.json").text());
        EXPECT_EQ(post("speciales/a/construire").outcome(), "409 installation-construction");
        EXPECT_TRUE(eventually([&] { return !app.job_table->any_job_active(); }))
            << "the route that would have come first is stopped";
        route = post("speciales/a/route").body["travail"];  // the install copies no route
    }
    EXPECT_EQ(finished_job(route)["etat"], "fini");
    EXPECT_EQ(post("speciales/a/construire").status, 201);

    const uint32_t job = block_jobs("b");
    EXPECT_FALSE(app.job_table->hold_builds());
    app.job_table->stop_job(job);
}

TEST(StageCreation, CutShortLeavesNoStageOrAWholeOne) {
    size_t tried = 0;
    for (const bool and_after : {false, true}) {
        for (uint64_t point = 1;; ++point) {
            TestApp scene;
            const Json body = json(R"({"nom":"Col","a":[45,4],"b":[45.2,4]})");
            arm_file_faults({.fail_at = point, .and_after = and_after});
            const Answer made = scene.post("speciales", body);
            const uint64_t counted = file_operations_counted();
            disarm_file_faults();
            if (point > counted) break;
            ++tried;
            const std::string name = format("{}{}", point, and_after ? "+" : "");
            // Every operation after the point failing is what a kill there leaves, which the next start clears.
            if (and_after) clear_library_leftovers(*scene.app.stage_library);
            const Json listed = scene.get("speciales").body;
            if (made.status == 201) {
                scene.finished_job(made.body["travail"]);
                EXPECT_EQ(listed[0]["meta"]["nom"], "Col") << name;
            } else if (made.outcome() == "500 bibliotheque" && !listed.items().empty()) {
                // Made whole, and then its stage's lock could not be taken: the stage stays without a job, as one whose
                // route job cannot be queued does.
                EXPECT_TRUE(listed[0]["travail"].is_null()) << name;
            } else {
                EXPECT_EQ(listed, Json::array()) << name << " : a failed creation lists nothing";
                std::vector<Path> left = list_folder(scene.folder / "speciales").value_or(std::vector<Path>());
                std::erase(left, scene.folder / "speciales" / to_path(library_lock_name));
                EXPECT_EQ(left, std::vector<Path>()) << name << " : nor leaves anything but the library's lock";
            }
            if (!listed.items().empty()) {
                EXPECT_TRUE(is_file(scene.folder / "speciales/col/plan.json")) << name << " : a stage is made whole";
            }
            const Answer again = scene.post("speciales", body);
            EXPECT_EQ(again.status, 201) << name;
            scene.finished_job(again.body["travail"]);
        }
    }
    EXPECT_GT(tried, 4U);
    std::printf("%zu points tried\n", tried);
}

/// A change of a stage's plan writes speciale.json and plan.json. Cut short at each of its file operations, once or as
/// a kill leaves it, then maybe a change of another app that was not killed, and then the start: both documents hold
/// the earlier plan, or both the new one, and no temporary file of theirs stays.
TEST(PlanChange, CutShortLeavesBothDocumentsOldOrBothNew) {
    const Json earlier = json(must(read_text_file(source_file("examples/plan-2km.json"))));
    const Json later = json(must(read_text_file(source_file("examples/plan-10km.json"))));
    size_t tried = 0;
    for (const auto& [and_after, then] : {std::pair{false, ""}, {true, ""}, {true, "renommer"}, {true, "route"}}) {
        for (uint64_t point = 1;; ++point) {
            TestApp scene;
            const Path stage = scene.folder / "speciales/col";
            scene.finished_job(
                scene.post("speciales", Json::object({{"nom", "Col"}, {"plan", earlier}})).body["travail"]);
            arm_file_faults({.fail_at = point, .and_after = and_after});
            const Answer changed = scene.post("speciales/col/plan", Json::object({{"plan", later}}));
            const uint64_t counted = file_operations_counted();
            disarm_file_faults();
            if (point > counted) break;
            ++tried;
            const std::string name = format("{}{} {}", point, and_after ? "+" : "", then);
            if (changed.status == 201) scene.finished_job(changed.body["travail"]);
            const std::string_view call = then;
            if (call == "renommer") {
                EXPECT_EQ(scene.post("speciales/col/renommer", json(R"({"nom":"Autre"})")).status, 200) << name;
            } else if (call == "route") {
                const Answer routed = scene.post("speciales/col/route");
                EXPECT_EQ(routed.status, 201) << name;
                scene.finished_job(routed.body["travail"]);
            }
            clear_library_leftovers(*scene.app.stage_library);

            const Json meta = json(must(read_text_file(stage / "speciale.json")));
            const Json plan = json(must(read_text_file(stage / "plan.json")));
            EXPECT_EQ(meta["plan"], plan) << name << " : speciale.json and plan.json hold one plan";
            // A change that answered well holds: the new plan.
            const Json& expected = changed.status == 201 ? later : earlier;
            if (changed.status == 201 || plan["points"].size() != later["points"].size()) {
                EXPECT_EQ(plan["points"].size(), expected["points"].size()) << name;
            }
            for (const Path& file : must(list_folder(stage))) {
                const std::string text = path_text(file.filename());
                EXPECT_FALSE(text.ends_with(".tmp") || text.ends_with(".bascule")) << name << " : " << text;
            }
        }
    }
    EXPECT_GT(tried, 4U);
    std::printf("%zu points tried\n", tried);
}

TEST_F(Stages, KeepTheLargestPlanThroughARename) {
    Json plan = Json::object();
    for (int i = 0; i < 502; ++i) plan.entry("points").push(Json::array({45.123456789 + i * 1e-4, 4.123456789}));
    for (int i = 0; i < 501; ++i) plan.entry("troncons").push(json(R"({"mode":"dessin","largeur":5.5})"));
    create("a", plan);
    ASSERT_GT(must(file_info(folder / "speciales/a/speciale.json")).size, 65536U);
    EXPECT_EQ(post("speciales/a/renommer", json(R"({"nom":"b"})")).body["meta"]["plan"]["points"].size(), 502U);
}

TEST_F(Stages, NameTheDocumentThatSomethingElseStandsInPlaceOf) {
    // A folder where a document's temporary file goes, or where plan.json, which is only written, goes: each write of
    // it is refused as the state of the user's folder that it is, names it, and leaves the document as it was. Where a
    // document that is read stands so, its readers refuse it first, as damaged.
    struct Case {
        std::string_view name;
        std::string_view call;
        std::string_view outcome;
        std::string_view words = " : un dossier, pas un fichier";  ///< after the path
    };
    const Json plan = Json::object({{"plan", example("plan-2km.json")}});
    const Json edits = json(R"({"format":"brix-retouches/1","version":1,"retouches":[]})");
    const Case cases[] = {
        {"speciale.json.tmp", "renommer", "409 bibliotheque"},
        {"speciale.json.tmp", "lieu", "409 bibliotheque"},
        // Which is read, as the build reads it, where a write is refused.
        {"plan.json", "route", "409 document-illisible", " : pas un fichier ordinaire"},
        {"plan.json.tmp", "route", "409 bibliotheque"},
        {"plan.json.tmp", "plan", "409 bibliotheque"},
        {"retouches.json.tmp", "retouches", "409 bibliotheque"},
    };
    create("a");
    must(write_file(folder / "speciales/a/retouches.json", edits.text()));
    for (const auto& [name, call, outcome, words] : cases) {
        const Path at = folder / "speciales/a" / name;
        const Path document = folder / "speciales/a" / std::string_view(name).substr(0, name.find(".json") + 5);
        const std::string before = must(read_text_file(document));
        if (at == document) must(rename_file(document, folder / "kept"));
        must(create_folders(at / "dedans"));

        const Json body = call == "plan"        ? plan
                          : call == "retouches" ? edits
                                                : Json::object({{"nom", "B"}, {"lieu", "L"}});
        const Answer answer = post(format("speciales/a/{}", call), body);
        EXPECT_EQ(answer.outcome(), outcome) << name << ", " << call;
        EXPECT_NE(answer.body["erreur"].as_string().value_or("").find(name), std::string_view::npos)
            << name << ", " << call << ": " << answer.body.text();
        // In our own words, which a folder gets from no call to the system.
        EXPECT_NE(answer.body["erreur"].as_string().value_or("").find(path_text(at) + std::string(words)),
                  std::string_view::npos)
            << name << ", " << call << ": " << answer.body.text();
        EXPECT_EQ(get("travaux").body.size(), 1U) << name << ", " << call << " queued a job";

        must(remove_tree(at));
        if (at == document) must(rename_file(folder / "kept", document));
        if (call != "plan") {
            EXPECT_EQ(must(read_text_file(document)), before) << name << ", " << call;
        }
    }
}

TEST_F(Stages, ReadNoDocumentThroughALink) {
    if (on_windows) GTEST_SKIP() << "Wine's symbolic links are its host's, which it follows as plain files";
    create("a");
    const std::string edits = R"({"format":"brix-retouches/1","version":7,"retouches":[]})";
    const Path victims[] = {folder.write("ailleurs/speciale.json", R"({"nom":"Secret"})"),
                            folder.write("ailleurs/retouches.json", edits)};
    for (const Path& victim : victims) {
        const Path document = folder / "speciales/a" / victim.filename();
        std::ignore = remove_file(document);
        set_trap(Trap::SymbolicLink, document, victim);
    }
    EXPECT_EQ(get("speciales").body.text().find("Secret"), std::string::npos);
    EXPECT_EQ(get("speciales/a").body.text().find("Secret"), std::string::npos);
    EXPECT_EQ(get("speciales/a/retouches").outcome(), "409 retouches-illisibles");
}

/// Every file below `root`, with what it holds.
std::map<std::string, std::string> files_below(const Path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        files[path_text(entry.path())] = entry.is_regular_file() ? must(read_text_file(entry.path())) : "";
    }
    return files;
}

/// The ways a document of ours is found damaged: by hand, by a disk, by another program.
struct Damage {
    std::string_view what;
    std::string (*of)(const std::string& good);
    std::string_view reason;  ///< the code by which the page words what is wrong
};
const Damage damages[] = {
    {"a stray comma",
     [](const std::string& good) { return good.substr(0, good.find(',') + 1) + "," + good.substr(good.find(',') + 1); },
     "json-invalide"},
    {"cut short", [](const std::string& good) { return good.substr(0, good.size() / 2); }, "json-invalide"},
    {"not an object", [](const std::string&) -> std::string { return R"(["nom","a"])"; }, "pas-un-objet"},
    {"empty", [](const std::string&) -> std::string { return ""; }, "vide"},
    {"binary",
     [](const std::string&) {
         return std::string(
             "\x00\xff\xfe"
             "BXV1"
             "\x01\x00",
             9);
     },
     "json-invalide"},
};

TEST_F(Stages, AreNeverWrittenOverWhenTheirMetadataIsDamaged) {
    // Read as empty, a damaged speciale.json would be written back as the one key a request sets: the stage's points,
    // plan, place and creation time gone, and the stage no longer routable.
    create("a");
    folder.write("speciales/a/route/route.json", "{}");
    const Path file = folder / "speciales/a/speciale.json";
    const std::string good = must(read_text_file(file));
    const Json plan = Json::object({{"plan", example("plan-2km.json")}});
    const size_t jobs = get("travaux").body.size();
    // And each field that a request takes a value from, of another type: taken for none, it would be written back.
    std::vector<std::tuple<std::string, std::string, std::string_view>> cases;
    for (const auto& [what, of, reason] : damages) cases.emplace_back(std::string(what), of(good), reason);
    struct Wrong {
        FieldType type;
        std::string_view value;
        std::string_view reason;
    };
    const Wrong wrong[] = {
        {FieldType::text, "777", "champ-pas-texte"},    {FieldType::number, R"("douze")", "champ-pas-nombre"},
        {FieldType::object, "5", "champ-pas-objet"},    {FieldType::list, R"("a")", "champ-pas-liste"},
        {FieldType::boolean, "1", "champ-pas-booleen"},
    };
    for (const UsedField& field : meta_fields) {
        const auto& [type, value, reason] = *std::ranges::find(wrong, field.type, &Wrong::type);
        Json document = json(good);
        document.set(field.key, json(value));
        cases.emplace_back(format("« {} » of another type", field.key), document.pretty_text(), reason);
    }
    for (const auto& [what, damaged, reason] : cases) {
        must(write_file(file, damaged));
        const Json summary = get("speciales/a").body;
        EXPECT_EQ(summary["illisible"]["code"], "document-illisible") << what << ": " << summary.text();
        EXPECT_EQ(summary["illisible"]["args"][0], "speciale.json") << what << ": " << summary.text();
        EXPECT_EQ(summary["illisible"]["raison"]["code"], reason) << what << ": " << summary.text();
        for (const std::string_view call : {"renommer", "lieu", "plan", "route", "construire"}) {
            const Answer answer = post(format("speciales/a/{}", call),
                                       call == "plan" ? plan : Json::object({{"nom", "B"}, {"lieu", "L"}}));
            EXPECT_EQ(answer.outcome(), "409 document-illisible") << what << ", " << call;
            EXPECT_EQ(answer.body["args"][0], "speciale.json") << what << ", " << call;
            EXPECT_EQ(answer.body["erreur"],
                      std::string("speciale.json illisible : ").append(answer.body["args"][1].as_string().value_or("")))
                << what << ", " << call;
            EXPECT_EQ(answer.body["raison"]["code"], reason) << what << ", " << call;
            EXPECT_EQ(must(read_text_file(file)), damaged) << what << ", " << call;
        }
    }
    EXPECT_EQ(get("travaux").body.size(), jobs);
    must(write_file(file, good));
    EXPECT_EQ(post("speciales/a/renommer", json(R"({"nom":"B"})")).body["meta"]["plan"], json(good)["plan"]);
}

/// What may stand at a document's name where no plain file of ours can be opened, and the reason that the refusal
/// gives for it.
struct Unopenable {
    std::string_view what;
    bool (*put)(const Path& document, const Path& good, uint64_t cap);
    std::string_view reason;
};
const Unopenable unopenables[] = {
    {"a folder", [](const Path& at, const Path&, uint64_t) { return stand(Standing::Folder, at / "dedans", {}); },
     "pas-fichier"},
    {"a pipe", [](const Path& at, const Path&, uint64_t) { return stand(Standing::Pipe, at, {}); }, "pas-fichier"},
    {"a link to a good one",
     [](const Path& at, const Path& good, uint64_t) { return stand(Standing::SymbolicLink, at, good); },
     "lien-fichier"},
    {"a link to a folder",
     [](const Path& at, const Path& good, uint64_t) { return stand(Standing::SymbolicLink, at, good.parent_path()); },
     "lien-fichier"},
    {"over its cap",
     [](const Path& at, const Path& good, uint64_t cap) {
         std::filesystem::copy_file(good, at);
         std::filesystem::resize_file(at, cap + 1);
         return true;
     },
     "trop-gros"},
};

TEST_F(Stages, RefuseADocumentThatCannotBeOpenedAsDamagedAndLeaveTheStageAsItStands) {
    // Each is a state of the user's folder that waits for the user, not a fault of the app: every request that reads
    // the document says so, naming it, and nothing of the stage changes.
    struct Document {
        std::string_view name;
        uint64_t cap;
        std::string_view code;
        std::vector<std::string_view> requests;  ///< "GET " alone is the stage's summary, which carries the refusal
    };
    const Document documents[] = {
        {"speciale.json",
         max_meta_bytes,
         "document-illisible",
         {"GET ", "POST renommer", "POST lieu", "POST plan", "POST route", "POST construire"}},
        {"route/route.json",
         geo::max_route_json_bytes,
         "document-illisible",
         {"GET ", "GET apercu", "GET arbres", "GET rendu", "GET rendu/arbres", "GET rendu/tuile/0/0/0",
          "GET rendu/vegetation", "GET rendu/herbe/0/0", "POST construire"}},
        {"retouches.json",
         retouche::max_retouches_bytes,
         "retouches-illisibles",
         {"GET retouches", "POST retouches", "POST route", "POST plan", "POST construire", "GET rendu/vegetation",
          "GET rendu/herbe/0/0"}},
        // Beside a route that records its plan: the build would put a road of any plan in the game.
        {"plan.json", geo::max_plan_file_bytes, "document-illisible", {"GET ", "POST construire"}},
    };
    const Path at = stage_with_a_road_of_its_plan("a");
    const Json edits = json(empty_edits);
    const size_t jobs = get("travaux").body.size();

    for (const auto& [name, cap, code, requests] : documents) {
        const Path document = at / to_path(name);
        const std::string file = path_text(document.filename());
        for (const auto& [what, put, reason] : unopenables) {
            const Path good = folder / "ailleurs" / file;
            must(create_folders(good.parent_path()));
            must(rename_file(document, good));
            if (!put(document, good, cap)) {
                must(rename_file(good, document));
                continue;
            }
            const auto before = files_below(at);
            for (const std::string_view request : requests) {
                const std::string_view method = request.substr(0, request.find(' '));
                const std::string_view call = request.substr(method.size() + 1);
                const Json body = call == "plan"        ? Json::object({{"plan", example("plan-2km.json")}})
                                  : call == "retouches" ? edits
                                                        : Json::object({{"nom", "B"}, {"lieu", "L"}});
                const Response raw =
                    method == "GET"
                        ? TestApp::call("GET", call.empty() ? "speciales/a" : "speciales/a/" + std::string(call))
                        : TestApp::call("POST", format("speciales/a/{}", call), body);
                // A preview's bytes, where it answers one, are no JSON.
                const Answer answer{raw.status, std::string_view(raw.content_type).starts_with("application/json")
                                                    ? json(raw.body)
                                                    : Json()};
                const std::string context = format("{}, {}, {}: {}", file, what, request, answer.body.text());
                const Json& refusal = call.empty() ? answer.body["illisible"] : answer.body;
                EXPECT_EQ(answer.status, call.empty() ? 200 : 409) << context;
                EXPECT_EQ(refusal["code"], code) << context;
                EXPECT_THAT(refusal["erreur"].as_string().value_or(""), StartsWith(file + " illisible : ")) << context;
                if (code == "document-illisible") {
                    EXPECT_EQ(refusal["args"][0], file) << context;
                }
                EXPECT_EQ(refusal["raison"]["code"], reason) << context;
                EXPECT_EQ(files_below(at), before) << context;
            }
            EXPECT_EQ(get("travaux").body.size(), jobs) << file << ", " << what;
            if (is_folder(document)) {
                must(remove_tree(document));
            } else {
                std::ignore = remove_file(document);
            }
            must(rename_file(good, document));
        }
    }
}

TEST_F(Stages, WriteTheirPlanAgainFromTheirMetadataOverADamagedOne) {
    // plan.json is only ever a copy of the plan in speciale.json, written for `brix route`: a damaged one is replaced.
    create("a");
    const Path file = folder / "speciales/a/plan.json";
    const std::string good = must(read_text_file(file));
    for (const auto& [what, of, reason] : damages) {
        must(write_file(file, of(good)));
        const Answer routed = post("speciales/a/route");
        EXPECT_EQ(routed.status, 201) << what << ": " << routed.body.text();
        finished_job(routed.body["travail"]);
        EXPECT_EQ(must(read_text_file(file)), good) << what;
    }
}

TEST_F(Stages, RefuseOneDamageWithOneCodeAndReasonFromEveryRequest) {
    // A link at the stage's folder, or a folder at one of its documents: each request of the API on the stage that
    // needs what is damaged answers the same 409, with the reader's code, words and reason, and changes nothing; the
    // others answer as they would.
    struct Case {
        std::string_view damaged;  ///< below the stage's folder; empty for the folder itself, put as a link
        std::string_view code;
        std::string_view reason;
        std::vector<std::string_view> refusing;  ///< "" is the stage's summary, which carries the refusal
    };
    const Case cases[] = {
        {"", "bibliotheque", "lien-dossier", {"/construire", "/plan", "/route", "/renommer", "/lieu", "/retouches"}},
        {"speciale.json",
         "document-illisible",
         "pas-fichier",
         {"", "/construire", "/plan", "/route", "/renommer", "/lieu"}},
        {"plan.json", "document-illisible", "pas-fichier", {"", "/construire", "/plan", "/route"}},
        {"retouches.json",
         "retouches-illisibles",
         "pas-fichier",
         {"/construire", "/plan", "/route", "/retouches", "/rendu/vegetation", "/rendu/herbe/0/0"}},
        {"route/route.json",
         "document-illisible",
         "pas-fichier",
         {"", "/construire", "/plan", "/route", "/apercu", "/arbres", "/rendu/vegetation", "/rendu/herbe/0/0",
          "/rendu/tuile/0/0/0"}},
    };
    const Path at = stage_with_a_road_of_its_plan("a");
    uint64_t saves = 1;

    for (const auto& [damaged, code, reason, refusing] : cases) {
        const Path document = at / to_path(damaged);
        const Path kept = folder / "ailleurs/a";
        must(create_folders(kept.parent_path()));
        if (damaged.empty()) {
            if (on_windows) continue;  // Wine follows its host's links as the folders they lead to
            must(rename_file(at, kept));
            std::filesystem::create_directory_symlink(kept, at);
        } else {
            must(rename_file(document, kept));
            must(create_folders(document / "dedans"));
        }
        std::optional<Json> first;  ///< the first refusal, which each other one is the same as
        for (const std::string& route_name : api_routes()) {
            const std::string_view method = std::string_view(route_name).substr(0, route_name.find(' '));
            std::string call = route_name.substr(method.size() + 1);
            if (!call.starts_with("speciales/*")) continue;
            call = call.substr(std::string_view("speciales/*").size());
            if (call.ends_with("/herbe/**")) call.replace(call.size() - 2, 2, "0/0");
            if (call.ends_with("/**")) call.replace(call.size() - 2, 2, "tuile/0/0/0");
            const Json body =
                call == "/plan" ? Json::object({{"plan", example("plan-2km.json")}})
                : call == "/retouches"
                    ? Json::object({{"format", "brix-retouches/1"}, {"version", saves}, {"retouches", Json::array()}})
                    : Json::object({{"nom", "B"}, {"lieu", "L"}});
            const auto before = files_below(at);
            const Response answer = TestApp::call(method, "speciales/a" + call, method == "GET" ? Json() : body);
            const std::string context =
                format("{}, {} {}: {}", damaged, method, call, answer.status >= 400 || call.empty() ? answer.body : "");
            const bool refused = answer.status >= 400 || (call.empty() && !json(answer.body)["illisible"].is_null());
            EXPECT_EQ(refused, std::ranges::find(refusing, call) != refusing.end()) << context;
            if (answer.status == 201) finished_job(json(answer.body)["travail"]);
            if (method == "POST" && call == "/retouches" && answer.status == 200) ++saves;
            if (!refused) continue;
            const Json refusal = call.empty() ? json(answer.body)["illisible"] : json(answer.body);
            EXPECT_EQ(answer.status, call.empty() ? 200 : 409) << context;
            EXPECT_EQ(refusal["code"], code) << context;
            EXPECT_EQ(refusal["raison"]["code"], reason) << context;
            if (!first) first = refusal;
            EXPECT_EQ(refusal, *first) << context;
            EXPECT_EQ(files_below(at), before) << context;
        }
        if (damaged.empty()) {
            must(remove_file(at));
        } else {
            must(remove_tree(document));
        }
        must(rename_file(kept, damaged.empty() ? at : document));
    }
}

TEST_F(Stages, RefuseARouteThatTheirReadersCannotUseAsDamaged) {
    // A route.json that parses as an object, and yet is no route that a reader of it can use, is a state of the user's
    // folder as a cut one is: each reading request of the API on the stage answers as it would, or refuses it as
    // damaged, naming it, with what its reader found wrong. None takes it for a fault of the app.
    const Path at = stage_with_a_road_of_its_plan("a");
    const Path route_file = at / "route/route.json";
    const Json good = json(must(read_text_file(route_file)));
    const auto with = [&](std::string_view key, std::string_view value) {
        Json route = good;
        route.set(key, json(value));
        return route.text();
    };
    const std::pair<std::string_view, std::string> routes[] = {
        {"an empty object", "{}"},
        {"another object", R"({"a":1})"},
        {"no format", with("format", "null")},
        {"a centre line that is no list", with("center", "7")},
        {"a width too few", with("width", "[6]")},
        {"a terrain of no size", with("terrain", R"({"file":"terrain.raw"})")},
        {"a terrain outside the folder", with("terrain", R"({"file":"../terrain.raw","nx":2,"ny":2,"step":1})")},
        {"a vegetation raster of no size", with("vegetation", R"({"file":"vegetation.raw"})")},
    };
    size_t refused = 0;
    for (const auto& [what, text] : routes) {
        for (const std::string& route_name : api_routes()) {
            if (!route_name.starts_with("GET speciales/*")) continue;
            const std::string call = route_name.substr(std::string_view("GET speciales/*").size());
            // What lies under a wildcard: a square of grass; the 3D manifest, its trees and a tile.
            const std::vector<std::string> calls =
                call.ends_with("/herbe/**") ? std::vector{call.substr(0, call.size() - 2) + "0/0"}
                : call.ends_with("/**")
                    ? std::vector{call.substr(0, call.size() - 3), call.substr(0, call.size() - 2) + "arbres",
                                  call.substr(0, call.size() - 2) + "tuile/0/0/0"}
                    : std::vector{call};
            for (const std::string& request : calls) {
                must(write_file(route_file, text));
                const auto before = files_below(at);
                const Response answer = TestApp::call("GET", "speciales/a" + request);
                const std::string context =
                    format("{}, GET {}: {} {}", what, request, answer.status, answer.status >= 400 ? answer.body : "");
                EXPECT_NE(answer.status, 500) << context;
                if (answer.status < 400) continue;
                const Json refusal = json(answer.body);
                ++refused;
                EXPECT_EQ(answer.status, 409) << context;
                EXPECT_EQ(refusal["code"], "document-illisible") << context;
                EXPECT_EQ(refusal["args"][0], "route.json") << context;
                EXPECT_THAT(refusal["erreur"].as_string().value_or(""), StartsWith("route.json illisible : "))
                    << context;
                EXPECT_EQ(refusal["raison"]["code"], "route-inutilisable") << context;
                EXPECT_EQ(files_below(at), before) << context;
            }
        }
    }
    EXPECT_GT(refused, std::size(routes)) << "the previews refuse each route";
}

TEST_F(Stages, WriteNothingThroughALinkInTheirFolders) {
    // A link at a stage's folder, or at its route or build folder, may lead anywhere, into the game too: no job, lock,
    // document or cache goes through it, and the start's recovery leaves it alone.
    if (on_windows) return;
    create("a");
    folder.write("speciales/a/route/route.json", "{}");
    const Path outside = folder / "ailleurs";
    const Json plan = Json::object({{"plan", example("plan-2km.json")}});
    const std::pair<std::string_view, std::string_view> links[] = {{"a", "route"}, {"a", "construit"}, {"b", ""}};
    for (const auto& [id, name] : links) {
        const Path stage = folder / "speciales" / id;
        const Path link = name.empty() ? stage : stage / name;
        must(create_folders(outside));
        if (name.empty()) {
            std::filesystem::copy(folder / "speciales/a", outside, std::filesystem::copy_options::recursive);
        } else if (is_folder(link)) {
            must(rename_file(link, outside / "kept"));
            std::filesystem::copy(outside / "kept", outside, std::filesystem::copy_options::recursive);
            must(remove_tree(outside / "kept"));
        }
        std::filesystem::create_directory_symlink(outside, link);
        const auto before = files_below(outside);
        const size_t jobs = get("travaux").body.size();

        for (const char* call : {"construire", "route", "plan"}) {
            const Answer refused = post(format("speciales/{}/{}", id, call), plan);
            EXPECT_EQ(refused.outcome(), "409 bibliotheque") << path_text(link) << ", " << call;
            EXPECT_EQ(refused.body["raison"]["code"], "lien-dossier") << path_text(link) << ", " << call;
            EXPECT_NE(refused.body["erreur"].as_string().value_or("").find(path_text(link)), std::string_view::npos)
                << path_text(link) << ", " << call << ": " << refused.body.text();
        }
        if (name.empty()) {
            for (const char* call : {"renommer", "lieu"}) {
                const Answer refused = post(format("speciales/b/{}", call), json(R"({"nom":"B","lieu":"L"})"));
                EXPECT_EQ(refused.outcome(), "409 bibliotheque") << call;
            }
        }
        for (const char* preview : {"apercu", "arbres"}) get(format("speciales/{}/{}", id, preview));
        post("jeu/installer");
        clear_library_leftovers(*app.stage_library);

        EXPECT_EQ(get("travaux").body.size(), jobs) << path_text(link);
        EXPECT_EQ(files_below(outside), before) << path_text(link);
        must(remove_file(link));
        must(remove_tree(outside));
        if (name == "route") folder.write("speciales/a/route/route.json", "{}");
    }
}

/// Every file below `root`, with a digest of what it holds and which file it is: a file written again with the same
/// bytes is another file.
std::map<std::string, std::string> files_and_identities(const Path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        const auto [device, file] = must(file_info(entry.path())).identity;
        files[path_text(entry.path())] =
            format("{:x} in file {}:{}", std::hash<std::string>()(must(read_text_file(entry.path()))), device, file);
    }
    return files;
}

/// The library moved away during a request, just before each of the request's changes of a file in turn, and a link to
/// a copy of it put at its name: what the request writes lands in the library that the start checked, never in the
/// copy.
TEST_F(Stages, WriteTheLibraryTheyCheckedWhenItIsSwappedDuringTheRequest) {
    if (on_windows) GTEST_SKIP() << "there, the library held from the start cannot be moved away";
    const Path library = folder / "p/speciales";
    const Path copy = folder / "copie";
    Json body = json(R"({"nom":"Nouveau","lieu":"L","format":"brix-retouches/1","version":0,"retouches":[]})");
    body.set("plan", example("plan-2km.json"));
    size_t swaps = 0;
    for (const std::string_view request : {"speciales", "speciales/a/renommer", "speciales/a/lieu", "speciales/a/plan",
                                           "speciales/a/route", "speciales/a/retouches"}) {
        for (uint64_t point = 1;; ++point) {
            for (const char* name : {"p", "copie"}) must(remove_tree(folder / name));
            app.stage_library = std::make_shared<StageLibrary>(library);
            must(hold_library(*app.stage_library));
            create("a");
            std::filesystem::copy(library, copy, std::filesystem::copy_options::recursive);
            const auto before = files_and_identities(copy);
            std::atomic<bool> swapped = false;
            arm_file_faults({.before = [&](uint64_t operation) {
                if (operation != point || swapped.exchange(true)) return;
                std::filesystem::rename(library, folder / "p/deplacee");
                std::filesystem::create_directory_symlink(copy, library);
            }});
            const Answer answer = post(request, body);
            disarm_file_faults();
            EXPECT_TRUE(eventually([&] { return !app.job_table->any_job_active(); }));
            if (!swapped) break;
            ++swaps;
            const std::string what = format("{}, swapped before change {}", request, point);
            EXPECT_EQ(files_and_identities(copy), before) << what << " " << answer.body.text();
            if (answer.status == 200 && request.ends_with("renommer")) {
                EXPECT_EQ(json(must(read_text_file(folder / "p/deplacee/a/speciale.json")))["nom"], "Nouveau") << what;
            }
        }
    }
    EXPECT_GT(swaps, 6U);
}

/// A folder deep in the game (one that no name of the game's leads to) mounted at a stage's folder, at its route or
/// build folder, or where a new stage's folder is first made or in it, before a request or after its job was queued:
/// nothing is written, made or removed in the game, and whatever would write there is refused as the build is, naming
/// it. An outside folder mounted there is the library's as any other.
TEST_F(Stages, WriteNothingIntoAFolderOfTheGameMountedInTheLibrary) {
    folder.write("jeu/marl/Content/Paks/global.utoc", "");
    app.game.paks_dir = folder / "jeu/marl/Content/Paks";
    app.stage_library->game_paks = app.game.paks_dir;
    const Path library = folder / "speciales";
    Json body = json(R"({"nom":"B","lieu":"L","format":"brix-retouches/1","version":0,"retouches":[]})");
    body.set("plan", example("plan-2km.json"));

    const std::string_view places[] = {"a", "a/route", "a/construit", ".b.tmp", ".b.tmp/dedans"};
    const std::string_view actions[] = {"speciales",
                                        "speciales/a/plan",
                                        "speciales/a/route",
                                        "speciales/a/construire",
                                        "speciales/a/renommer",
                                        "speciales/a/lieu",
                                        "speciales/a/retouches",
                                        "route queued before",
                                        "build queued before",
                                        "the start's clean-up",
                                        "previews kept"};
    for (const Path& mounted : {folder / "jeu/marl/Binaries/Win64/x", folder / "dehors/x"}) {
        const bool of_the_game = mounted.parent_path().filename() == "Win64";
        for (const std::string_view place : places) {
            for (const std::string_view action : actions) {
                const std::string what = format("{} at {}, {}", action, place, path_text(mounted));
                must(remove_tree(library));
                must(remove_tree(mounted));
                create("a");
                folder.write("speciales/a/route/route.json", "{}");
                must(create_folders(library / "a/construit"));
                must(create_folders(library / place));
                must(create_folders(mounted.parent_path()));
                std::filesystem::copy(library / place, mounted, std::filesystem::copy_options::recursive);
                must(replace_file(mounted / "du-jeu.txt", "du jeu"));

                std::optional<uint32_t> blocker;
                Json queued;
                if (action.ends_with("queued before")) {
                    blocker = block_jobs();
                    queued = post(action.starts_with("route") ? "speciales/a/route" : "speciales/a/construire").body;
                    ASSERT_TRUE(queued["travail"].is_number()) << what << " " << queued.text();
                }
                std::string why_not;
                std::optional<BindMount> mount = BindMount::make(mounted, library / place, why_not);
                if (!mount) GTEST_SKIP() << why_not;
                const auto before = files_and_identities(folder / "jeu");
                const std::string refusal = path_text(library / place) + " est dans le dossier du jeu";

                if (blocker) {
                    app.job_table->stop_job(*blocker);
                    const Json job = finished_job(queued["travail"]);
                    const bool writes_there =
                        place == "a" || place == (action.starts_with("route") ? "a/route" : "a/construit");
                    if (writes_there && of_the_game) {
                        EXPECT_EQ(job["etat"], "echec") << what;
                        EXPECT_EQ(job["journal"][1], "lancement impossible : " + refusal) << what;
                    }
                    if (!of_the_game) {
                        EXPECT_NE(job["journal"][1], "lancement impossible : " + refusal) << what;
                    }
                } else if (action == "the start's clean-up") {
                    clear_library_leftovers(*app.stage_library);
                } else if (action == "previews kept") {
                    const StageFolder stage{"a", library / "a"};
                    for (const Path& file : {stage.path / "apercu.json", stage.route_dir() / "arbres.json"}) {
                        const auto made = [](const geo::RouteJson&) -> Result<Json, std::string> {
                            return Json::object();
                        };
                        EXPECT_EQ(must(serve_cached(*app.stage_library, stage, {file, made})).status, 200) << what;
                        EXPECT_EQ(is_file(file), !of_the_game || place.starts_with(".b.tmp")) << what;
                    }
                } else {
                    const Answer answer = post(action, body);
                    const bool writes_there = place.starts_with(".b.tmp") ? place == ".b.tmp" && action == "speciales"
                                                                          : action != "speciales";
                    if (writes_there && of_the_game) {
                        EXPECT_EQ(answer.outcome(), "500 bibliotheque") << what << " " << answer.body.text();
                        EXPECT_EQ(answer.body["args"][0], refusal) << what;
                    }
                    // A new stage's first folder is renamed into place, which no mount point can be.
                    if (!of_the_game && !place.starts_with(".b.tmp")) {
                        EXPECT_LT(answer.status, 400) << what << " " << answer.body.text();
                    }
                }
                EXPECT_TRUE(eventually([&] { return !app.job_table->any_job_active(); })) << what;
                EXPECT_EQ(files_and_identities(folder / "jeu"), before) << what;
            }
        }
    }
}

TEST_F(Stages, LoseNoChangeMadeAtTheSameTime) {
    create("a");
    for (int round = 0; round < 20; ++round) {
        const std::string text = std::to_string(round);
        {
            const std::jthread other([&] { post("speciales/a/lieu", Json::object({{"lieu", text}})); });
            post("speciales/a/renommer", Json::object({{"nom", text}}));
        }
        const Json meta = get("speciales/a").body["meta"];
        ASSERT_EQ(Json::array({meta["nom"], meta["lieu"]}), Json::array({text, text}));
    }
}

}  // namespace
}  // namespace brix::app
