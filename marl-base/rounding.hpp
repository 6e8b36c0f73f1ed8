#pragma once

#include <cmath>
#include <cstdint>

#include "marl-base/math.hpp"

namespace marl {

/// To the nearest multiple of 1 / `scale`, halves away from zero: `rounded(x, 100)` has two decimals.
[[nodiscard]] inline double rounded(double value, double scale) { return std::round(value * scale) / scale; }

/// To the nearest integer, halves to the even one; as a double, and as `to_int` makes it.
[[nodiscard]] inline double round_even(double value) { return std::nearbyint(value); }
[[nodiscard]] inline int64_t round_even_to_int(double value) { return to_int<int64_t>(round_even(value)); }

/// The number that `value` reads as once written with `decimals` digits after the point, 17 at most.
[[nodiscard]] double round_decimals(double value, int decimals);

}  // namespace marl
