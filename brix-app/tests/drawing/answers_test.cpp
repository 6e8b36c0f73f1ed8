/*
 * Checks what the drawing requests answer: the status, code and arguments when they refuse, and
 * the figures when they succeed. Some tests post JSON bodies through the fixture; others call
 * route_search_error or drawing_preview directly, to reach failures and journal lines that a body
 * does not show. Previews run on worlds computed from a few numbers, and their journal is a local
 * list filled by the context's notice callback.
 */
#include <gmock/gmock.h>

#include <set>

#include "brix-app/drawing/profile.hpp"
#include "brix-app/drawing/route_search.hpp"
#include "brix-app/tests/test_app.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/vertical_profile.hpp"
#include "marl-geo/plan/world.hpp"

namespace brix::app {
namespace {

struct Answers : testing::Test, TestApp {
    // Lays the given members over a request that succeeds, replacing whole values: a new "monde"
    // drops the base's other fields. The base is answered although its n is 4 and a stray "x"
    // precedes the four numbers of its box.
    Answer world(std::string_view changes) const {
        Json body = json(R"({"monde":{"graine":7,"hauteur":300,"taille":800,"relief":0.4},"n":4,
                             "boite":["x",44.99,3.98,45.02,4.01]})");
        const Json changed = json(changes);
        for (const auto& [key, value] : changed.members()) body.set(key, value);
        return post("monde", body);
    }
};

TEST_F(Answers, RefuseWhatCannotBeSearched) {
    // Half a degree of latitude is about 56 km, past the 40 allowed, while 0.1 degree is about 11
    // km and leaves the bad "via" as the reason. From 44 to 47.5 is about 390 km, and there and
    // back 780. In the last case a and b are under a kilometre apart, so the length has to be
    // counted through the via point.
    const std::array<std::string_view, 4> cases[] = {
        {"trace", R"({"a":[45,4],"b":[45.5,4]})", "422 trop-loin", R"(["40"])"},
        {"trace", R"({"a":[45,4],"b":[91,4]})", "400 points", "[]"},
        {"trace", R"({"a":[45,4],"b":[45.1,4],"via":"x"})", "400 via-trop", R"(["500"])"},
        {"profil", R"({"a":[45,4],"b":[45.1,4]})", "400 plan", R"(["plan absent"])"},
        {"profil", R"({"plan":{"points":[[10,4],[10.01,4]],"troncons":[{"mode":"dessin"}]}})", "422 hors-france",
         R"(["10.0000, 4.0000"])"},
        {"profil", R"({"plan":{"points":[[44,1],[47.5,1]],"troncons":[{"mode":"dessin"}]}})", "422 trop-long",
         R"(["390","200"])"},
        {"trace", R"({"plan":{"points":[[44,1],[47.5,1],[44,1.01]],"troncons":[{},{}]}})", "422 trop-long",
         R"(["780","200"])"},
        {"trace", R"({"a":[44,1],"b":[44,1.01],"via":[[47.5,1]]})", "422 trop-long", R"(["780","200"])"},
    };
    for (const auto& [path, body, outcome, args] : cases) {
        const Answer answer = post(path, json(body));
        EXPECT_EQ(answer.outcome(), outcome);
        EXPECT_EQ(answer.body["args"].text(), args);
    }
    // These a and b would give "422 trop-loin" by themselves, so the 400 shows that a "plan"
    // member is taken as the plan even when it is null.
    EXPECT_EQ(post("trace", json(R"({"plan":null,"a":[45,4],"b":[45.5,4]})")).outcome(), "400 plan");
}

TEST_F(Answers, NameTheFailureOfASearchForThePage) {
    // The 2 is the index of the last point, which decides the names: point 0 reads "A", point 2
    // reads "B", and point 1 between them keeps its number.
    const auto described = [](const std::unexpected<geo::GeoError>& failure) {
        const ApiError error = route_search_error(failure.error(), 2).error();
        return format("{} {} {}", error.status, error.code, Json::array_of(error.args).text());
    };
    using enum geo::RouteRefusal::Kind;
    // Each refusal holds its kind, then the points concerned, then figures already written as
    // text. Points come before figures in the arguments.
    const std::pair<geo::RouteRefusal, std::string> cases[] = {
        {{far_from_roads, {0}, {"300"}}, R"(loin-des-routes ["A","300"])"},
        {{far_from_roads, {2}, {"300"}}, R"(loin-des-routes ["B","300"])"},
        {{far_from_roads, {1}, {"300"}}, R"(loin-des-routes ["1","300"])"},
        {{no_path}, "pas-de-chemin []"},
        {{no_path_between, {0, 1}}, R"(pas-de-chemin-entre ["A","1"])"},
        {{no_path_between, {1, 2}}, R"(pas-de-chemin-entre ["1","B"])"},
        {{turns_back}, "demi-tour []"},
        {{same_place}, "meme-endroit []"},
        {{too_short, {}, {"12"}}, R"(trop-court ["12"])"},
        {{empty_troncon, {}, {"3"}}, R"(troncon-vide ["3"])"},
        {{too_long, {}, {"390", "200"}}, R"(trop-long ["390","200"])"},
        {{outside_france, {}, {"10.0000, 4.0000"}}, R"(hors-france ["10.0000, 4.0000"])"},
        {{too_far, {}, {"40"}}, R"(trop-loin ["40"])"},
    };
    // The words go as they stand, and say nothing of the code.
    for (const auto& [refusal, expected] : cases) {
        EXPECT_EQ(described(geo::geo_refusal("les mots", refusal)), "422 " + expected);
        // The sentence is the same for each kind, so a code chosen by reading it could not pass;
        // it still reaches the page as "erreur".
        EXPECT_EQ(route_search_error(geo::geo_refusal("les mots", refusal).error(), 2).error().erreur, "les mots");
    }
    // Words that read like a refusal, of a failure that refuses no point, are shown as they stand.
    for (const std::string_view words :
         {"départ : aucune voie roulable à moins de 300 m", "aucun chemin roulable du point 0 au point 1",
          "A et B sont au même endroit", "route trop courte (12 m)", "(1.0000, 2.0000) hors de France : x"}) {
        EXPECT_EQ(described(geo::geo_message(std::string(words))),
                  format("422 trace {}", Json::array_of(std::vector{std::string(words)}).text()));
    }
    // Each refusal has its own code, which the page words.
    std::set<std::string> codes;
    // Steps through the enumerators by value, from outside_france to too_long; a kind declared
    // outside that range would go unchecked here. Points 0 and 1 are given to each kind, so those
    // that name points find them.
    for (auto kind = outside_france; kind <= too_long; kind = geo::RouteRefusal::Kind(int(kind) + 1)) {
        const std::string code(route_search_error(geo::geo_refusal("", {kind, {0, 1}}).error(), 2).error().code);
        EXPECT_NE(code, "trace");
        EXPECT_TRUE(codes.insert(code).second) << code;
    }
    EXPECT_EQ(described(geo::geo_network("délai")), R"(502 reseau ["délai"])");
    EXPECT_EQ(described(std::unexpected(geo::GeoError(IoError{.message = "plein"}))), R"(500 disque ["plein"])");
}

TEST(ProfilePreview, NotesSteepGroundOnceAndUnrounded) {
    std::vector<std::string> journal;
    const geo::GeoContext context{.notice = [&](std::string_view line) { journal.emplace_back(line); }};
    geo::PlanDocument plan{.points = {{45, 4}, {45, 4.01}},
                           .troncons = {{geo::TronconMode::Dessin}},
                           .monde = geo::Monde{7, 600, 300, 0.5}};
    const double slope = *must(drawing_preview(context, plan))["pente_sol"].as_f64();
    ASSERT_EQ(journal.size(), 1U);
    // The journal gives the slope in full while the answer's pente_sol agrees to 0.005; more than
    // 10 characters before the percent sign show that the journal's figure was not rounded.
    const auto figures = split_once(strip_prefix(journal[0], "pente du sol sous les tronçons dessinés : ").value(),
                                    " % au plus, ramenée à ");
    EXPECT_NEAR(parse_f64(figures.value().first).value(), slope, 0.005);
    EXPECT_GT(figures->first.size(), 10U);
    EXPECT_THAT(figures->second, testing::EndsWith(" %"));

    // The same road over a world 10 high instead of 600 needs no line. The journal is not cleared,
    // so a size still at 1 means that this preview wrote nothing.
    plan.monde->hauteur = 10;
    must(drawing_preview(context, plan));
    EXPECT_EQ(journal.size(), 1U);
}

TEST(ProfilePreview, TellsTheGradeThatTheDesignBroughtTheRoadToAsItsJournalDoes) {
    // Drawn north up the side of a hill: a long way up a low one, held to the usual grade, and a short way up a high
    // one, whose ends alone ask more.
    const struct {
        double height_m, size_m, north_deg;
        bool beyond_usual;
    } cases[] = {{300, 1500, 0.004, false}, {600, 1000, 0.002, true}};
    for (const auto& [height_m, size_m, north_deg, beyond_usual] : cases) {
        std::vector<std::string> journal;
        const geo::GeoContext context{.notice = [&](std::string_view line) { journal.emplace_back(line); }};
        const geo::PlanDocument plan{.points = {{45, 4}, {45 + north_deg, 4}},
                                     .troncons = {{geo::TronconMode::Dessin}},
                                     .monde = geo::Monde{7, height_m, size_m, 0.5, 0.35}};
        const Json answer = must(drawing_preview(context, plan));
        ASSERT_EQ(journal.size(), 1U) << height_m;
        const auto kept = strip_suffix(split_once(journal[0], ", ramenée à ").value().second, " %");
        const double figure = answer["pente_ramenee"].as_f64().value_or(NAN);
        EXPECT_NEAR(figure, parse_f64(kept.value()).value(), 0.005) << journal[0];
        EXPECT_EQ(figure > 100 * geo::drawn_grade, beyond_usual) << figure;
    }
}

TEST(ProfilePreview, ARoadLongerThanItsPointsShowIsRefusedBeforeItsGround) {
    // 210 laps of a hexagon: less than 200 km between its points, more once drawn as a curve.
    geo::PlanDocument plan{.troncons = {}, .monde = geo::Monde{7, 80, 1200, 0.4}};
    // Each step turns by 60 degrees on a circle of radius 1000, so neighbouring points are 1000
    // apart and six steps make a lap: 210 steps give 211 points and 35 laps.
    for (int k = 0; k <= 210; ++k) {
        plan.points.push_back(
            geo::world_coordinates.to_lat_lon({1000 * std::cos(k * pi / 3), 1000 * std::sin(k * pi / 3)}));
    }
    plan.troncons.assign(plan.points.size() - 1, {geo::TronconMode::Dessin});
    const geo::GeoContext context{.notice = [](std::string_view) {}};
    EXPECT_THAT(
        test::error_of(drawing_preview(context, plan)),
        testing::AllOf(testing::StartsWith("route dessinée trop longue : "), testing::EndsWith(" km, 200 au plus")));
}

TEST_F(Answers, ShowAWorldFromItsNorthWestCorner) {
    const Json grid = world("{}").body;
    ASSERT_EQ(grid["h"].size(), 16U * 16);
    // Heights travel as whole decimetres, row by row from the north-west: index 15 is the
    // north-east corner and index 255 the south-east one.
    const auto decimetres_at = [](geo::LatLon place) {
        return round_to<int64_t>(10 * geo::terrain_height({7, 300, 800, 0.4}, geo::world_coordinates.to_local(place)));
    };
    EXPECT_EQ(grid["h"][0], decimetres_at({45.02, 3.98}));
    EXPECT_EQ(grid["h"][15], decimetres_at({45.02, 4.01}));
    EXPECT_EQ(grid["h"][255], decimetres_at({44.99, 4.01}));
    // Steps in metres, east then north. The n of 4 is raised to 16 points a side, which leave 15
    // gaps: 0.03 degree of latitude, about 3340 m, gives 222.64, and the same in longitude shrinks
    // by the cosine of 45 degrees to 157.43.
    EXPECT_NEAR(*grid["pas"][0].as_f64(), 157.43, 0.01);
    EXPECT_NEAR(*grid["pas"][1].as_f64(), 222.64, 0.01);
    EXPECT_LT(grid["min"].as_f64(), grid["max"].as_f64());

    EXPECT_EQ(world(R"({"monde":{"graine":7,"hauteur":9,"taille":800,"relief":0,"foret":0}})").body.remove("foret"),
              Json());
    EXPECT_EQ(world(R"({"monde":{"graine":7,"hauteur":9,"taille":800,"relief":0,"foret":1}})").body["foret"],
              std::string(256, '1'));
    // A larger n is brought down to 256, and one that is not whole gives way to 128.
    EXPECT_EQ(world(R"({"n":1000})").body["n"], 256);
    EXPECT_EQ(world(R"({"n":100.5})").body["n"], 128);
}

TEST_F(Answers, RefuseAWorldThatIsNotThere) {
    // The box reads south, west, north, east. The cases have south above north, three numbers
    // instead of four, then a north edge and a west edge too far out.
    const std::array<std::string_view, 2> cases[] = {
        {R"({"monde":{"hauteur":-1}})", "monde : graine, hauteur, taille, relief, forêt"},
        {R"({"boite":[45.01,3.99,44.99,4.01]})", "boite : [sud, ouest, nord, est]"},
        {R"({"boite":[44.99,3.99,45.01]})", "boite : [sud, ouest, nord, est]"},
        {R"({"boite":[44.99,3.99,45.4,4.01]})", "boite : hors du monde"},
        {R"({"boite":[44.99,3.5,45.01,4.01]})", "boite : hors du monde"},
    };
    for (const auto& [changes, message] : cases) {
        EXPECT_EQ(world(changes).body,
                  Json::object({{"erreur", message}, {"code", "monde"}, {"args", Json::array({message})}}));
    }
}

}  // namespace
}  // namespace brix::app
