/*
 * Checks that a list keeps its items and order when it outgrows its four places.
 */
#include "marl-base/small_vector.hpp"

#include <gmock/gmock.h>

namespace marl {
namespace {

TEST(SmallVector, ExtendsBeyondItsPlaceAndKeepsWhatItHeld) {
    SmallVector<int, 4> list;
    for (int i = 0; i < 3; ++i) list.push_back(i);
    // Three held plus six more makes nine, so growth happens inside this call.
    int* added = list.extend(6);
    for (int i = 3; i < 9; ++i) *added++ = i;
    list.push_back(9);
    EXPECT_THAT(std::vector(list.begin(), list.end()), testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8, 9));
    EXPECT_EQ(list.extend(0), list.end());
    EXPECT_EQ(list.size(), 10U);
}

}  // namespace
}  // namespace marl
