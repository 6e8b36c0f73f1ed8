#include "marl-base/hypotenuse.hpp"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace marl {
namespace {

/// Pairs of every kind that the branches tell apart: alike and far apart, around each bound, signed, and special.
std::vector<std::pair<double, double>> sample_pairs() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::pair<double, double>> pairs{
        {0, 0},
        {0, 3},
        {-4, 0},
        {3, 4},
        {inf, 1},
        {1, -inf},
        {nan, 1},
        {inf, nan},
        {1, 1},
        {1e-300, 1e-300},
        {1e300, 1e300},
        {5e-324, 1},
        {1, 0x1p-54},
        {1, 0x1.0000000000001p-54},
        {0x1p+511, 1},
        {0x1.0000000000001p+511, 1},
        {0x1p-459, 0x1p-459},
        {0x1.fffffffffffffp-460, 1},
    };
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-600, 600);
    std::uniform_int_distribution<int> apart(-60, 60);
    for (int i = 0; i < 2'000'000; ++i) {
        // Mostly the lengths of a road's samples, then any magnitude, and pairs of any ratio.
        const int e = i % 4 == 0 ? exponent(random) : i % 4 == 1 ? apart(random) / 8 : 0;
        const int f = e + apart(random) / (i % 3 == 0 ? 1 : 20);
        pairs.emplace_back(std::ldexp(unit(random), e), std::ldexp(unit(random), f));
    }
    return pairs;
}

TEST(Hypotenuse, IsWithinOneUnitOfTheExactValue) {
    for (const auto& [x, y] : sample_pairs()) {
        if (!(std::abs(x) < 1e150 && std::abs(y) < 1e150 && std::abs(x) > 1e-150 && std::abs(y) > 1e-150)) continue;
        const auto exact = std::sqrt(static_cast<long double>(x) * x + static_cast<long double>(y) * y);
        const double h = hypotenuse(x, y);
        ASSERT_LE(std::abs(static_cast<long double>(h) - exact), std::nextafter(h, INFINITY) - h) << x << ", " << y;
    }
}

#ifdef __GLIBC__
// Lengths along curves are written into route files, so their bits must be those of the library call they replace.
TEST(Hypotenuse, GivesTheBitsOfTheLibraryCall) {
    for (const auto& [x, y] : sample_pairs()) {
        ASSERT_EQ(std::bit_cast<uint64_t>(hypotenuse(x, y)), std::bit_cast<uint64_t>(std::hypot(x, y)))
            << std::hexfloat << x << ", " << y;
    }
}
#endif

#ifdef __SSE2__
TEST(Hypotenuse, InLanesIsTheOneOfEachLane) {
    const auto pairs = sample_pairs();
    for (size_t i = 0; i + 1 < pairs.size(); ++i) {
        alignas(16) double lanes[2];
        _mm_store_pd(lanes, hypotenuse(_mm_set_pd(pairs[i + 1].first, pairs[i].first),
                                       _mm_set_pd(pairs[i + 1].second, pairs[i].second)));
        for (size_t k = 0; k < 2; ++k) {
            const auto [x, y] = pairs[i + k];
            ASSERT_EQ(std::bit_cast<uint64_t>(lanes[k]), std::bit_cast<uint64_t>(hypotenuse(x, y)))
                << std::hexfloat << x << ", " << y;
        }
    }
}
#endif

}  // namespace
}  // namespace marl
