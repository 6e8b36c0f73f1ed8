/*
 * Checks the text line that reports a build step, first by reading each line back into its number,
 * count and name, then by running a real build with a listener. The listener's lines must equal
 * those made from the step list, in the same order.
 */
#include "marl-stage/step_lines.hpp"

#include <gmock/gmock.h>

#include "marl-stage/stage.hpp"
#include "marl-stage/tests/host_game.hpp"
#include "standin/route/routes.hpp"
#include "tests/support/must.hpp"

namespace marl::stage {
namespace {

using namespace test;
using namespace testing;

TEST(StepLines, EachStepOfABuildReadsBackFromItsLine) {
    for (size_t i = 0; i < build_step_list.size(); ++i) {
        const std::string line = step_line(i + 1, build_step_list.size(), build_step_list[i].name, 61.4);
        // The count is written out as 8, so adding or removing a build step fails here until the
        // figure is changed.
        EXPECT_THAT(read_step_line(line), Optional(FieldsAre(i + 1, 8, build_step_list[i].name))) << line;
    }
    EXPECT_EQ(step_line(3, 8, "tuiles", 61.4), "étape 3/8 tuiles (61 s)");
}

TEST(StepLines, AnnounceTheListedStepsOfABuildInTheirOrder) {
    HostGame& game = host_game();
    const Route route = standin::route_along(standin::straight_line({0, 0, 900}, {600, 400, 960}), "asphalt");
    std::vector<std::string> announced;
    // Zero seconds stand in both lists, so that the comparison does not depend on how long a step
    // takes.
    const auto listen = [&](size_t number, size_t count, std::string_view name) {
        announced.push_back(step_line(number, count, name, 0));
    };
    must(run_stage(game.folder.path(), {game.index, game.schema, "Col", route, {}, listen}));

    std::vector<std::string> listed;
    for (size_t i = 0; i < build_step_list.size(); ++i)
        listed.push_back(step_line(i + 1, 8, build_step_list[i].name, 0));
    EXPECT_EQ(announced, listed);
}

}  // namespace
}  // namespace marl::stage
