/*
 * Lays a grid of points over a turned rectangle, edges and corners included, for tests that go
 * point by point.
 */
#include "marl-stage/race/footprint.hpp"

namespace marl::stage {

// With a `half_along` of 2, the rows lie at -2, -1, 0, 1 and 2 m from the centre.
std::array<FootprintSample, 25> FootprintBox::samples() const {
    constexpr std::array shares = {-1.0, -0.5, 0.0, 0.5, 1.0};
    std::array<FootprintSample, 25> points;
    auto point = points.begin();
    for (const double along : shares) {
        for (const double across : shares) {
            *point++ = {centre + axis * (along * half_along) - left_of(axis) * (across * half_across),
                        along * half_along};
        }
    }
    return points;
}

}  // namespace marl::stage
