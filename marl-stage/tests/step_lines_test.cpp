#include "marl-stage/step_lines.hpp"

#include <gmock/gmock.h>

namespace marl::stage {
namespace {

using namespace testing;

TEST(StepLines, EachStepOfABuildReadsBackFromItsLine) {
    for (size_t i = 0; i < build_step_list.size(); ++i) {
        const std::string line = step_line(i + 1, build_step_list.size(), build_step_list[i].name, 61.4);
        EXPECT_THAT(read_step_line(line), Optional(FieldsAre(i + 1, 8, build_step_list[i].name))) << line;
    }
    EXPECT_EQ(step_line(3, 8, "tuiles", 61.4), "étape 3/8 tuiles (61 s)");
}

}  // namespace
}  // namespace marl::stage
