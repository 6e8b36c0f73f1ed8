/*
 * Runs the route command of brix on plan files, which describe a drawn road instead of naming
 * existing ones. One test compares the full report of the repository's example plan; the other
 * checks that faulty input is refused with the name of its file. Both start from the same example,
 * so editing it affects both.
 */
#include <gtest/gtest.h>

#include "tests/support/files.hpp"

namespace marl::test {
namespace {

const std::string example_plan = path_text(source_file("examples/plan-2km.json"));

// The figures of this test come from a separate calculation.
TEST(RoutePlan, DesignsTheExampleAndDropsAnOlderFingerprint) {
    const TempFolder out;
    // The file is planted before the run, which is given no --retouches, and must be gone from the
    // output folder afterwards.
    const Path fingerprint = out.write("relief-retouche.txt", "0123456789abcdef");
    const Finished brix = run("brix", {"route", "--plan", example_plan, "--out", path_text(out.path())});
    EXPECT_EQ(brix.code, 0);
    EXPECT_EQ(brix.errors,
              "  monde inventé : terrain 623 × 716 au pas de 2 m, 19 % de forêt\n"
              "  monde inventé : relief lointain 244 × 253, horizon 310 × 312\n"
              "  profil retouché : 1 retouche(s), route bougée de 2.00 m au plus\n"
              "  terrain calé sur la route : 10018 mailles, remblai 2.1 m, déblai 0.3 m au plus\n");
    // The whole report is compared, so any change to a printed digit fails here. The figures agree
    // with each other: 1900 points make 1899 steps, and 1899 × 1.00019 m is 1899.4 m.
    EXPECT_EQ(brix.output,
              "route      « Essai 2 km » : 1899.4 m, 1900 points (pas 1.00019 m), aucune voie OSM (dessinée)\n"
              "altitude   419.4 à 440.0 m\n"
              "y'' (2 m)  p50 1.43 / p95 4.27 / max 6.90 ×10⁻³/m (spéciales d'MARL : p95 4,7 à 9)\n"
              "profil     monde inventé ; λ 1.539 (coupure 7.0 m)\n"
              "dévers     médiane 0.4 % / p95 1.1 % / max 1.7 %\n"
              "largeur    5.00 à 6.50 m ; revêtement asphalt, dirt, gravel\n"
              "terrain    623 × 716 au pas de 2 m (1.7 Mo), monde inventé\n"
              "écrit      " +
                  path_text(out / "route.json") + "\n");
    EXPECT_FALSE(is_file(fingerprint));
}

TEST(RoutePlan, ReportsABadPlanOrEditList) {
    const TempFolder folder;
    const std::string edit = R"({"id": "e01", "type": "repere", "quoi": "stop", "pos": [45, 4]})";
    // The same edit is listed twice, so the identifier e01 is a duplicate.
    const Path edits =
        folder.write("edits.json", R"({"format": "brix-retouches/1", "retouches": [)" + edit + "," + edit + "]}");
    const std::string plan = path_text(folder.write("plan.json", R"({"points":[[45,4]]})"));
    // Each message names the document at fault.
    const std::pair<std::string, std::string> cases[] = {
        {plan, format("plan : {} : points : de 2 à 502 [lat, lon]", plan)},
        {example_plan, format("retouches : {} : identifiant e01 en double", path_text(edits))},
    };
    for (const auto& [plan, message] : cases) {
        const Finished brix =
            run("brix", {"route", "--plan", plan, "--retouches", path_text(edits), "--out", path_text(folder / "out")});
        EXPECT_EQ(brix.code, 1);
        EXPECT_EQ(brix.errors, "erreur : " + message + "\n");
    }
}

}  // namespace
}  // namespace marl::test
