/*
 * Feeds JSON text to the plan parser and checks both sides of its contract: faults are refused
 * with an exact message, and accepted plans are written back in one normal form. Most inputs go
 * through plan_with, which adds keys to a valid plan of two points, so a case shows only what it
 * changes. Some wrong types are refused while others fall back on a default, and the tests pin
 * down which.
 */
#include "marl-geo/plan/document.hpp"

#include <gtest/gtest.h>

#include "marl-base/text.hpp"
#include "tests/support/must.hpp"

namespace marl::geo {
namespace {

using test::must;

/// A plan of two points; `keys` come last and so replace them.
TextResult<PlanDocument> plan_with(std::string_view keys) {
    // This relies on the reader keeping the last of two equal keys: a second "points" in `keys`
    // wins over the valid one.
    return parse_plan(test::json(format(R"({{"points": [[45, 4], [45.01, 4]], {}}})", keys)));
}

std::string repeated(std::string_view item, size_t count) {
    return join(std::vector<std::string>(count, std::string(item)), ",");
}

TEST(PlanDocument, RefusesEachFaultWithItsMessage) {
    // The object is left open so that a case can add a key or close it. Its values must all be
    // accepted, 4294967295 being the largest 32-bit seed, or the cases built on it would stop at
    // an earlier fault.
    const std::string world = R"("monde": {"graine": 4294967295, "hauteur": 0, "taille": 200, "relief": 1)";
    const std::pair<std::string, std::string> cases[] = {
        {R"("format": "brix-plan/2")", "format inconnu"},
        {R"("points": [[45, 4]])", "points : de 2 à 502 [lat, lon]"},
        {R"("points": [)" + repeated("[45,4]", 503) + "]", "points : de 2 à 502 [lat, lon]"},
        {R"("points": [[45, 4], [45, 4, 300]])", "point : [lat, lon] attendu"},
        {R"("points": [[90, 180], [90.5, 4]])", "latitude : nombre de -90 à 90 attendu"},
        {R"("troncons": [{}, {}])", "plus de tronçons que d'intervalles entre les points"},
        {R"("troncons": [{"largeur": 2.9}, {}])", "largeur : nombre de 3 à 12 attendu"},
        {R"("troncons": [{"mode": "éééééééééé0123456789trop"}])", "mode « éééééééééé0123456789 » inconnu"},
        {R"("troncons": [{"revetement": 1}])", "revêtement inconnu"},
        {R"("profil": {})", "profil : 200 retouches au plus"},
        {R"("profil": [)" + repeated("0", 201) + "]", "profil : 200 retouches au plus"},
        {R"("profil": [3])", "profil.s : nombre de 0 à 1000000 attendu"},
        {R"("profil": [{"s": 0, "dz": 0, "portee": null}])", "profil.portee : nombre de 20 à 2000 attendu"},
        {R"("monde": {"graine": 7.0})", "monde.graine"},
        {R"("monde": {"graine": 4294967296})", "monde.graine"},
        {R"("monde": {"graine": 7})", "monde.hauteur : nombre de 0 à 600 attendu"},
        {world + R"(, "foret": 2})", "monde.foret : nombre de 0 à 1 attendu"},
        {world + R"(}, "points": [[45, 4], [45.2, 4]])", "point hors du monde inventé (24 km de côté)"},
    };
    // Some cases hold two faults and so fix the order of the checks: 201 zeros are refused for
    // their number before any is read as an edit, while a width of 2.9 is reported ahead of the
    // surplus tronçon.
    for (const auto& [keys, message] : cases) EXPECT_EQ(test::error_of(plan_with(keys)), "plan : " + message);
    // 502 points are still accepted; 503 were refused above.
    EXPECT_TRUE(plan_with(R"("points": [)" + repeated("[45,4]", 502) + "]"));
}

TEST(PlanDocument, IsWrittenInItsNormalForm) {
    // A numeric format, an object for "troncons" and a numeric name count as absent. The object's
    // two entries are not held against the single interval.
    EXPECT_EQ(plan_to_json(must(plan_with(R"("format": 2, "troncons": {"a": 1, "b": 2}, "nom": 3)"))).text(),
              R"({"format":"brix-plan/1","nom":null,"points":[[45.0,4.0],[45.01,4.0]],)"
              R"("troncons":[{"mode":"route","largeur":null,"revetement":null}],"profil":[],"monde":null})");

    // In this raw string \t is a JSON escape for a tab, which the name loses while its leading
    // space stays. The invented world turns "route" into "dessin", and the omitted portee becomes
    // 20.
    const Json full = plan_to_json(must(plan_with(R"("nom": " Col\tdu Pin", "profil": [{"dz": -2, "s": 5}],
        "troncons": [{"mode": "route", "largeur": 12, "revetement": "dirt"}],
        "monde": {"foret": 0.5, "graine": 7, "hauteur": 80, "taille": 1200, "relief": 0.4})")));
    EXPECT_EQ(full.text(), R"({"format":"brix-plan/1","nom":" Coldu Pin","points":[[45.0,4.0],[45.01,4.0]],)"
                           R"("troncons":[{"mode":"dessin","largeur":12.0,"revetement":"dirt"}],)"
                           R"("profil":[{"s":5.0,"dz":-2.0,"portee":20.0}],)"
                           R"("monde":{"graine":7,"hauteur":80.0,"taille":1200.0,"relief":0.4,"foret":0.5}})");
    // Parsing the normal form must change nothing more.
    EXPECT_EQ(plan_to_json(must(parse_plan(full))), full);
}

TEST(PlanDocument, NamesAreCutByCharacters) {
    // The commas from repeated count too: 399 characters are cut to 120. A cut by bytes would keep
    // fewer, as é takes two in UTF-8.
    EXPECT_EQ(char_count(clean_plan_name("\n\n" + repeated("é", 200)).value()), 120U);
    EXPECT_FALSE(clean_plan_name("\t \u00a0\u0085"));
}

}  // namespace
}  // namespace marl::geo
