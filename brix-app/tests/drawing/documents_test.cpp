/*
 * Checks the documents kept in a stage's folder: the edit list that the page saves, the preview
 * and trees made from the route, and the objects of the last build. Tests write files straight
 * into the folder, then go through the requests and look at the answer and often at the bytes on
 * disk. A damaged edit list blocks a save, since nothing else holds those edits, while a damaged
 * preview or tree list is made anew from the route.
 */
#include <gmock/gmock.h>

#include <thread>

#include "brix-app/drawing/cached_answer.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/base64.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-base/text.hpp"
#include "marl-retouche/summits.hpp"
#include "standin/route/routes.hpp"

namespace brix::app {
namespace {

using testing::HasSubstr;

struct Documents : testing::Test, TestApp {
    Documents() { folder.write("speciales/a/speciale.json", "{}"); }

    // The note tells two lists of one version apart, or pads one to a chosen size. Member order
    // counts, since tests compare the stored text.
    static Json edits(uint64_t version, std::string_view note = "") {
        return Json::object(
            {{"format", "brix-retouches/1"}, {"version", version}, {"retouches", Json::array()}, {"note", note}});
    }
    Answer save(const Json& document) const { return post("speciales/a/retouches", document); }
    // Gives the body as sent, where a parsed answer would hide spacing and other details of the
    // text.
    std::string text_of(std::string_view name) const { return call("GET", format("speciales/a/{}", name)).body; }

    /// Dates a file of the stage so many seconds after its route, which is left as it is: a date set anew may be
    /// coarser than the one the file had.
    void date(std::string_view name, int seconds) const {
        const Path stage = folder / "speciales/a";
        last_write_time(stage / to_path(name),
                        last_write_time(stage / "route/route.json") + std::chrono::seconds(seconds));
    }
};

TEST_F(Documents, BelongToAStage) {
    for (const char* name : {"apercu", "arbres", "objets", "retouches"}) {
        EXPECT_EQ(get(format("speciales/../{}", name)).outcome(), "404 speciale-inconnue");
    }
    EXPECT_EQ(post("speciales/b/retouches", edits(0)).outcome(), "404 speciale-inconnue");
    EXPECT_EQ(get("speciales/a/apercu").outcome(), "409 route-absente");
    EXPECT_EQ(get("speciales/a/arbres").outcome(), "409 route-absente");
    if (on_windows) return;
    // A stage that is a link is refused as its other requests refuse it.
    create_directory_symlink(folder / "speciales/a", folder / "speciales/lien");
    const Answer linked = post("speciales/lien/retouches", edits(0));
    EXPECT_EQ(linked.outcome(), "409 bibliotheque");
    EXPECT_EQ(linked.body["raison"]["code"], "lien-dossier");
}

TEST_F(Documents, EditsAreStoredAsSentUnderTheNextVersion) {
    EXPECT_EQ(text_of("retouches"), R"({"format":"brix-retouches/1","version":0,"retouches":[]})");
    // A list without a version counts as made from version 0. The members keep their order and the
    // new version goes at the end.
    EXPECT_EQ(save(json(R"({"x":1,"format":"brix-retouches/1","retouches":[]})")).body.text(),
              R"({"version":1,"retouches":0,"relief_suivi":null})");
    EXPECT_EQ(text_of("retouches"), R"({"x":1,"format":"brix-retouches/1","retouches":[],"version":1})");
    // The stored version is 1 and a list ahead of it is taken, giving 8. Sent again, 7 is behind 8
    // and is refused, with the current version as argument.
    EXPECT_EQ(save(edits(7)).body["version"], 8);
    EXPECT_EQ(save(edits(7)).body, json(R"j({"erreur":"retouches modifiées ailleurs (version 8, reçue 7)",
                                            "code":"retouches-conflit","args":["8"]})j"));

    // A file written from outside is served byte for byte, indentation included. Once it is gone,
    // the count starts again from 0.
    folder.write("speciales/a/retouches.json", edits(9).pretty_text());
    EXPECT_EQ(text_of("retouches"), edits(9).pretty_text());
    std::ignore = remove_file(folder / "speciales/a/retouches.json");
    EXPECT_EQ(save(edits(0)).body["version"], 1);
}

TEST_F(Documents, ADamagedEditListIsNeverSavedOver) {
    // The page that could not read it holds none of its edits: its save would put its own list in their place.
    const std::string good = edits(4, "n").text();
    const std::pair<std::string_view, std::string> damaged[] = {
        {"a stray comma", R"({"format":"brix-retouches/1",,"version":4,"retouches":[]})"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"not an object", "[4]"},
        {"wrong types", R"({"format":"brix-retouches/1","version":4,"retouches":{"id":"a"}})"},
        {"empty", ""},
        {"binary", std::string("\x00\xff\xfe\x01", 4)},
    };
    for (const auto& [what, text] : damaged) {
        folder.write("speciales/a/retouches.json", text);
        // Version 9 is ahead of the 4 in the damaged texts, so the refusal comes from the damage
        // and not from the version.
        const Answer answer = save(edits(9));
        EXPECT_EQ(answer.outcome(), "409 retouches-illisibles") << what;
        EXPECT_THAT(answer.body["erreur"].as_string().value_or(""), testing::StartsWith("retouches.json illisible : "))
            << what;
        EXPECT_EQ(must(read_text_file(folder / "speciales/a/retouches.json")), text) << what;
    }
}

TEST_F(Documents, ARefusedSaveLeavesTheEditsAlone) {
    // Fills the note so that the whole text is exactly 1 MiB, which is still accepted; versions 0
    // and 1 both take one digit, so the sent and the stored text have the same size. One more "x"
    // is then too many.
    const std::string padding((1 << 20) - edits(1).text().size(), 'x');
    ASSERT_EQ(save(edits(0, padding)).status, 200);
    EXPECT_EQ(save(edits(1, padding + "x")).body["erreur"], "retouches trop grosses");
    EXPECT_EQ(save(Json::object()).outcome(), "400 retouches-refusees");
    // This is 2^53 - 1: the next version would be 2^53, past which a double no longer holds every
    // integer.
    EXPECT_EQ(save(edits(9007199254740991)).body, json(R"({"erreur":"retouches : version : entier attendu",
                                                          "code":"retouches-refusees","args":["version : entier attendu"]})"));
    // Makes a folder at the name of the temporary file, so the new list cannot be written there
    // and the save fails. The old list must survive that.
    folder.write("speciales/a/retouches.json.tmp/in-the-way", "");
    EXPECT_EQ(save(edits(1)).outcome(), "409 bibliotheque");
    // Compared inside EXPECT_TRUE, a mismatch does not print two texts of a megabyte.
    EXPECT_TRUE(text_of("retouches") == edits(1, padding).text());
}

TEST_F(Documents, OfTwoSavesFromOneVersionOneWins) {
    // Each round's winner moves the stored version up by one, to the version that the next round
    // starts from, so a round without exactly one winner has to stop the test.
    for (uint64_t version = 0; version < 20; ++version) {
        Answer first;
        std::jthread other([&] { first = save(edits(version, "first")); });
        const Answer second = save(edits(version, "second"));
        other.join();
        ASSERT_THAT((std::array{first.outcome(), second.outcome()}),
                    testing::UnorderedElementsAre("200", "409 retouches-conflit"));
        ASSERT_EQ(text_of("retouches"), edits(version + 1, first.status == 200 ? "first" : "second").text());
    }
}

TEST_F(Documents, ThePreviewAndTheTreesAreMadeOnceARoute) {
    stage::Route route = standin::straight_route(100);
    route.origin = {45, 4};
    must(standin::write_route(route, folder / "speciales/a/route"));
    for (const auto& [name, file] : {std::pair("apercu", "apercu.json"), {"arbres", "route/arbres.json"}}) {
        const std::string made = text_of(name);
        const std::string stored = must(read_text_file(folder / "speciales/a" / file));
        ASSERT_TRUE(stored.ends_with(made)) << stored;
        // The answer is kept under the route set's key, whatever the dates say.
        const std::string key_line = stored.substr(0, stored.size() - made.size());
        EXPECT_TRUE(key_line.starts_with(R"({"cle":")") && key_line.ends_with("\"}\n") && key_line.size() == 27)
            << key_line;
        // Under the right key, a changed body dated before the route is still served. When the key
        // line does not match, a date after the route does not help and the answer is made again.
        folder.write(format("speciales/a/{}", file), key_line + R"("kept")");
        date(file, -2);
        EXPECT_EQ(text_of(name), R"("kept")");
        folder.write(format("speciales/a/{}", file), "{\"cle\":\"0000000000000000\"}\n\"kept\"");
        date(file, 2);
        EXPECT_EQ(text_of(name), made);
    }
    EXPECT_EQ(get("speciales/a/apercu").body["stats"]["z0"], 100);
    EXPECT_EQ(text_of("arbres"), R"({"n":0,"pts":""})");
}

TEST_F(Documents, ADamagedKeptAnswerIsMadeAgain) {
    // Ours alone and made again at will, a kept answer that does not read whole is a miss, never an answer.
    stage::Route route = standin::straight_route(100);
    route.origin = {45, 4};
    must(standin::write_route(route, folder / "speciales/a/route"));
    for (const auto& [name, file] : {std::pair("apercu", "apercu.json"), {"arbres", "route/arbres.json"}}) {
        const std::string made = text_of(name);
        const std::string stored = must(read_text_file(folder / "speciales/a" / file));
        const std::string key_line = stored.substr(0, stored.size() - made.size());
        // Three of these keep a whole key line, so a matching key is not enough: the answer behind
        // it has to parse too.
        const std::pair<std::string_view, std::string> damaged[] = {
            {"a stray comma", key_line + replace_all(made, ",", ",,")},
            {"cut short", stored.substr(0, stored.size() - 2)},
            {"its key cut short", key_line.substr(0, 10)},
            {"empty", ""},
            {"binary", key_line + std::string("\x00\xff\xfe\x01", 4)},
        };
        for (const auto& [what, text] : damaged) {
            folder.write(format("speciales/a/{}", file), text);
            EXPECT_EQ(text_of(name), made) << name << ", " << what;
            EXPECT_EQ(must(read_text_file(folder / "speciales/a" / file)), stored) << name << ", " << what;
        }
    }
}

TEST_F(Documents, AnAnswerIsNotKeptWhenItsRouteChangedMeanwhile) {
    // Acts as a job that rewrites the route while the answer is being made: moving the date is
    // enough for the route to count as changed.
    const auto overtaken_by_a_job = [](const geo::RouteJson& read) -> Result<Json, std::string> {
        const Path route = read.folder / "route.json";
        last_write_time(route, last_write_time(route) + std::chrono::seconds(10));
        return Json("old");
    };
    folder.write("speciales/a/route/route.json", "{}");
    const StageFolder stage{.path = folder / "speciales/a"};
    const Path file = stage.path / "apercu.json";
    // The caller still gets the answer made from what was read, but keeping it would tie an old
    // answer to the new route.
    EXPECT_EQ(must(serve_cached(*app.stage_library, stage, {file, overtaken_by_a_job})).body, R"("old")");
    EXPECT_FALSE(is_file(file));
}

TEST_F(Documents, TheTreesAreThoseThatTheBuildFinds) {
    const stage::Route route = standin::mountain_route();
    must(standin::write_route(route, folder / "speciales/a/route"));
    std::vector<Vec3f> tops;
    // The answer packs x, y and height as raw floats in the order found, so the test narrows them
    // first; doubles or another order would give other bytes.
    for (const auto& top : retouche::find_summits(*route.vegetation)) tops.push_back(narrow(Vec3{top.x, top.y, top.h}));
    // Without a summit both sides could be empty and agree about nothing.
    ASSERT_FALSE(tops.empty());
    EXPECT_TRUE(get("speciales/a/arbres").body ==
                Json::object({{"n", tops.size()}, {"pts", to_base64(raw_bytes(tops))}}));
}

TEST_F(Documents, ARouteThatThePreviewsCannotUseIsRefusedAsDamaged) {
    // A 3 by 4 grid of 4-byte floats takes 48 bytes, the size of v.f32. The 32 bytes of w.f32 fit
    // a 2 by 4 grid, so that case is refused for its shape and not for its size.
    constexpr std::string_view route = R"({"vegetation":{"file":"v.f32","nx":3,"ny":4,"x0":0,"y0":0,"step":1}})";
    folder.write("speciales/a/route/v.f32", std::string(48, '\0'));
    folder.write("speciales/a/route/w.f32", std::string(32, '\0'));
    const std::array<std::string_view, 3> cases[] = {
        {"v.f32", "../route/v.f32", "« vegetation » : nom de fichier refusé"},
        {"v.f32", "c:v.f32", "« vegetation » : nom de fichier refusé"},
        {"v.f32", R"(v.f32\u0000x)", "« vegetation » : nom de fichier refusé"},
        {R"("step":1)", R"("step":"1")", "« vegetation.step » faux"},
        {R"("v.f32","nx":3)", R"("w.f32","nx":2)", "végétation de 2 × 4"},
        {R"("nx":3)", R"("nx":4611686018427387907)", "« vegetation » trop grand (4611686018427387907 × 4)"},
        {R"("nx":3)", R"("nx":4)", "v.f32 : 48 octets pour 4 × 4 mailles"},
    };
    for (const auto& [good, bad, detail] : cases) {
        folder.write("speciales/a/route/route.json", replace_all(route, good, bad));
        const Answer refused = get("speciales/a/arbres");
        EXPECT_EQ(refused.outcome(), "409 document-illisible") << detail;
        EXPECT_EQ(refused.body["erreur"], format("route.json illisible : {}", detail));
        EXPECT_EQ(refused.body["raison"]["code"], "route-inutilisable") << detail;
    }
    EXPECT_EQ(get("speciales/a/apercu").outcome(), "409 document-illisible");
    EXPECT_THAT(text_of("apercu"), HasSubstr("route.json illisible : pas de relief"));

    // A tiny step is still a positive number and is accepted; the grid of zeros holds no summit.
    folder.write("speciales/a/route/route.json", replace_all(route, R"("step":1)", R"("step":1e-300)"));
    EXPECT_EQ(get("speciales/a/arbres").body["n"], 0);
}

TEST_F(Documents, ARouteThatDoesNotParseIsRefusedAsDamaged) {
    stage::Route route = standin::straight_route(100);
    route.origin = {45, 4};
    must(standin::write_route(route, folder / "speciales/a/route"));
    const Path file = folder / "speciales/a/route/route.json";
    const std::string good = must(read_text_file(file));
    const std::pair<std::string_view, std::string> damaged[] = {
        {"a stray comma", replace_all(good, ",", ",,")},
        {"cut short", good.substr(0, good.size() / 2)},
        {"not an object", "[1]"},
        {"empty", ""},
        {"binary", std::string("\x00\xff\xfe\x01", 4)},
    };
    const size_t jobs = get("travaux").body.size();
    for (const auto& [what, text] : damaged) {
        folder.write("speciales/a/route/route.json", text);
        // The stage's summary carries the refusal that its previews and its build get.
        const Json summary = get("speciales/a").body;
        for (const char* request :
             {"", "apercu", "arbres", "rendu", "rendu/arbres", "rendu/vegetation", "construire"}) {
            // The empty request means the summary itself: its "illisible" member is wrapped as an
            // answer, with the 409 supplied here, so that the same checks serve for it.
            const std::string_view call = request;
            const Answer answer = call == "construire" ? post("speciales/a/construire")
                                  : call.empty()       ? Answer{409, summary["illisible"]}
                                                       : get(format("speciales/a/{}", request));
            EXPECT_EQ(answer.outcome(), "409 document-illisible")
                << what << ", " << request << ": " << answer.body.text();
            EXPECT_EQ(answer.body["args"][0], "route.json") << what << ", " << request;
            EXPECT_THAT(answer.body["erreur"].as_string().value_or(""), testing::StartsWith("route.json illisible : "))
                << what << ", " << request;
        }
        EXPECT_EQ(summary["route"]["erreur"], summary["illisible"]["erreur"]) << what << ", in our words";
        EXPECT_EQ(must(read_text_file(file)), text) << what;
    }
    EXPECT_EQ(get("travaux").body.size(), jobs) << "no build is queued over a damaged route";
}

TEST_F(Documents, ObjectsComeFromTheLastBuild) {
    // What is answered while the build's files are not all there, or when its list has another
    // format.
    const std::string none = R"({"format":"brix-objets/1","reperes":null,"objets":[]})";
    EXPECT_EQ(text_of("objets"), none);
    folder.write("speciales/a/construit/objets.json", R"({"objets": [1], "format": "brix-objets/1"})");
    // Each pass asks before adding the next file, so the list stays hidden with none, one and two
    // of the three container files, and shows once the third is there.
    for (const char* extension : {"ucas", "pak", "utoc"}) {
        EXPECT_EQ(text_of("objets"), none) << "beside a container without its ." << extension;
        folder.write(format("speciales/a/construit/brix_s_brixa_P.{}", extension), "");
    }
    EXPECT_EQ(text_of("objets"), R"({"objets":[1],"format":"brix-objets/1"})");
    folder.write("speciales/a/construit/objets.json", R"({"objets": [1], "format": "brix-objets/2"})");
    EXPECT_EQ(text_of("objets"), none);
}

}  // namespace
}  // namespace brix::app
