/*
 * Writes the side files of a sample report into a temporary folder and compares the JSON that
 * comes back, which pins rounding, key names and the change from metres to degrees at once. A
 * write opens a set replacement, fills it and switches it in last. Both tests write twice into one
 * folder, so they also show what a second set does to the files of the first.
 */
#include "marl-stage/side_files.hpp"

#include <gtest/gtest.h>

#include "tests/support/files.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;

/// At 60° north, a degree east is half a degree north.
constexpr RouteOrigin origin{60, 5};
// In metres, east then north. A degree of latitude is 111319.49 m, so 0.01 of it is 1113.19 m, and
// the same angle of longitude is half that at 60° north.
constexpr Vec2 a_hundredth_of_a_degree{556.5974539663679, 1113.1949079327357};

StageReport sample_report() {
    StageReport report;
    // The figures sit where rounding shows: -0.125 comes out as -0.13, and a yaw of 359.96 as
    // 360.0, not wrapped to 0. The 0.0123 m north is about 0.00000011°, which just reaches the
    // seventh decimal.
    report.objects = {{.kind = "portique", .position = {a_hundredth_of_a_degree.x, 0.0123, -0.125}, .yaw_deg = 359.96}};
    report.menu =
        StageStatistics{{0.4404, 0.3596}, 0.8, a_hundredth_of_a_degree, 101.26, 99.94, 140.05001, 5.96, 0.666};
    return report;
}

/// The side files alone, as one set.
Result<> write_side_files_in(const Path& folder, const StageReport& report, std::optional<RouteOrigin> origin) {
    MARL_TRY(SetReplacement replacement, begin_replacement(folder, {"cote", side_file_members(), {"objets.json"}}));
    MARL_TRY(write_side_files(replacement, report, origin));
    return std::move(replacement).switch_set();
}

TEST(SideFiles, HoldRoundedFiguresAndPositionsInDegrees) {
    const TempFolder folder;
    const auto written = [&](const char* name) { return json(must(read_text_file(folder / name))); };

    must(write_side_files_in(folder.path(), sample_report(), origin));
    EXPECT_EQ(written("objets.json")["objets"].text(),
              R"([{"modele":"portique","pos":[60.0000001,5.01],"z":-0.13,"angle":360.0}])");
    EXPECT_EQ(written("menu.json").text(),
              R"({"km":0.8,"secteurs":[0.44,0.36],"depart":{"lat":60.01,"lon":5.01,"z":101.3},)"
              R"("altitude":[99.9,140.1],"largeur":6.0,"asphalte":0.67,"images":false})");

    must(write_side_files_in(folder.path(), sample_report(), std::nullopt));
    EXPECT_EQ(written("objets.json")["objets"][0].text(),
              R"({"modele":"portique","pos":null,"z":-0.13,"angle":360.0})");
    EXPECT_EQ(written("menu.json")["depart"], nullptr);
}

TEST(SideFiles, AReportWithoutAMenuRemovesTheEarlierOne) {
    const TempFolder folder;
    const Path menu = folder.write("menu.json", "{}");
    EXPECT_FALSE(stage_menu({}, origin).has_value());
    must(write_side_files_in(folder.path(), {}, origin));
    EXPECT_FALSE(is_file(menu));
    // This time there is no menu to remove, which must not count as a failure.
    EXPECT_EQ(error_of(write_side_files_in(folder.path(), {}, origin)), "(no error)");
}

}  // namespace
}  // namespace marl::stage
