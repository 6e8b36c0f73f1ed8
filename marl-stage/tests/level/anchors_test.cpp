#include "marl-stage/level/anchors.hpp"

#include <gmock/gmock.h>

#include "marl-base/file.hpp"
#include "marl-base/platform/system.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;

Result<Anchors> anchors_on(double length_m, const WantedMarkers& wanted = {}) {
    return compute_anchors(host_game().index, host_game().schema, host_cell_path(HOST_LEVEL.game_cell), length_m,
                           wanted);
}

auto are(double control, double start, double finish, double stop) {
    constexpr double close = 1e-6;
    return FieldsAre(DoubleNear(control, close), DoubleNear(start, close), DoubleNear(finish, close),
                     DoubleNear(stop, close));
}

TEST(Anchors, KeepTheHostsLayoutUnlessTheUserWantsAnother) {
    EXPECT_THAT(must(anchors_on(1100)), are(80, 110, 910, 1000));
    // The start trigger goes no farther than a fifth of the road.
    EXPECT_THAT(must(anchors_on(350)), are(50, 72, 232, 250));
    // The control follows the start, and the stop the finish.
    EXPECT_THAT(must(anchors_on(1100, {.start = 200})), are(170, 200, 910, 1000));
    EXPECT_THAT(must(anchors_on(1100, {.finish = 700})), are(80, 110, 700, 790));
    EXPECT_THAT(must(anchors_on(1100, {5, 25, 525, 1085})), are(5, 25, 525, 1085));
}

TEST(Anchors, IgnoreAWishThatBreaksASpacingRule) {
    const WantedMarkers wishes[] = {{.control = 4}, {.control = 91}, {.start = 411}, {.stop = 1086}, {.stop = 929}};
    for (const WantedMarkers& wanted : wishes) EXPECT_THAT(must(anchors_on(1100, wanted)), are(80, 110, 910, 1000));
}

TEST(Anchors, NeedTwentyMetresOfRoad) {
    EXPECT_EQ(error_of(anchors_on(19.4)), "départ et arrivée invalide : route trop courte (19 m)");
    EXPECT_THAT(must(anchors_on(20)), are(5, 5, 5, -80));
}

Json anchors_json(const Anchors& anchors) {
    return Json::object({{"controle", anchors.control},
                         {"depart", anchors.start},
                         {"arrivee", anchors.finish},
                         {"stop", anchors.stop}});
}

// The page's tests hold the markers that its editor shows and refuses to the same file: for each road and wish, the
// build's default anchors ("defaut", as objets.json holds them) and those that it makes of the wish ("reperes").
// BRIX_RECORD_REFERENCES=1 writes both again from these rules, when they change on purpose.
TEST(Anchors, AreThoseThatTheEditorShows) {
    const Path file = source_file("marl-stage/tests/level/markers_reference.json");
    Json reference = json(must(read_text_file(file)));
    Json results = Json::array();
    for (const Json& wish : reference["cas"].items()) {
        const double length = wish["longueur_m"].as_f64().value();
        const Json& wanted = wish["voulus"];
        const auto metres = [&](std::string_view name) { return wanted[name].as_f64(); };
        const WantedMarkers markers{metres("controle"), metres("depart"), metres("arrivee"), metres("stop")};
        results.push(Json::object({{"longueur_m", length},
                                   {"voulus", wanted},
                                   {"defaut", anchors_json(must(anchors_on(length)))},
                                   {"reperes", anchors_json(must(anchors_on(length, markers)))}}));
    }
    if (environment("BRIX_RECORD_REFERENCES") == "1") {
        reference.set("cas", results);
        must(write_file(file, reference.text() + "\n"));
        return;
    }
    EXPECT_EQ(results, reference["cas"]) << "BRIX_RECORD_REFERENCES=1 records them again";
}

TEST(Anchors, ShowWithADecimalAtLeast) {
    EXPECT_EQ(to_string({80, 120, 980.5, 990}), "Anchors { control: 80.0, start: 120.0, finish: 980.5, stop: 990.0 }");
}

}  // namespace
}  // namespace marl::stage
