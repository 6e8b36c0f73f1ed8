/*
 * Pins how the rounding helpers treat halves.
 */
#include "marl-base/rounding.hpp"

#include <gtest/gtest.h>

namespace marl {
namespace {

TEST(Rounding, DecimalsGoByTheExactValueAndTiesToEven) {
    EXPECT_EQ(round_decimals(0.25, 1), 0.2);
    EXPECT_EQ(round_decimals(0.35, 1), 0.3) << "0.35 lies just under the half";
    // Scaling this value by 10^17 would overflow a double.
    EXPECT_EQ(round_decimals(-1.7e308, 17), -1.7e308);
    EXPECT_EQ(round_even_to_int(2.5), 2);
    EXPECT_EQ(round_even_to_int(-3.5), -4);
    // Here 2.5 tenths go up to 3, unlike round_decimals above.
    EXPECT_EQ(rounded(0.25, 10), 0.3);
}

}  // namespace
}  // namespace marl
