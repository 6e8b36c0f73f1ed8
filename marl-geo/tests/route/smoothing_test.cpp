/*
 * Checks the smoothers of heights and widths and the measures of vertical curvature, mostly
 * against a second, plainer computation of the same result. The linear smoother is held to the
 * equations it solves, the Gaussian one and the statistics to the exact bits of a direct version,
 * and the robust one to its effect on a bump and a crest. Small series with results worked out by
 * hand cover window sizes and cuts.
 */
#include "marl-geo/route/smoothing.hpp"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-geo/route/profile.hpp"
#include "marl-geo/route/widths.hpp"

namespace marl::geo {
namespace {

using namespace testing;
using Series = std::vector<double>;

TEST(Whittaker, SolvesItsNormalEquations) {
    const Series values{3, -1, 4, 1, -5, 9, 2};
    const Series weights{1, 0.02, 2, 0, 1, 100, 1};
    const double lambda = 3.5;
    const Series z = whittaker_smooth(values, weights, lambda);
    // Half the gradient of the sum of weighted squared errors plus lambda times the squared second
    // differences. It vanishes at the minimum, so this checks the result without a second solver.
    // Each bend acts on its three samples by 1, −2 and 1.
    Series gradient(values.size());
    for (size_t i = 0; i < z.size(); ++i) gradient[i] = weights[i] * (z[i] - values[i]);
    for (size_t i = 1; i + 1 < z.size(); ++i) {
        const double bend = lambda * (z[i - 1] - 2 * z[i] + z[i + 1]);
        gradient[i - 1] += bend;
        gradient[i] -= 2 * bend;
        gradient[i + 1] += bend;
    }
    EXPECT_THAT(gradient, Each(DoubleNear(0, 1e-10)));
    // Two values have no second difference and these have no weight either, so nothing determines
    // a solution and the input must come back as it is.
    EXPECT_THAT(whittaker_smooth(Series{1, 5}, Series{0, 0}, 9), ElementsAre(1, 5));
}

/// `gaussian_smooth` as its contract reads: each value is the mean of its neighbours within three sigmas, weighted by
/// the normal curve and summed from the first neighbour to the last.
Series gaussian_by_definition(const Series& values, double sigma) {
    const size_t radius = std::min(static_cast<size_t>(std::ceil(3 * sigma)), values.size());
    Series smoothed(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        double sum = 0;
        double total = 0;
        // Both bounds are clipped to the series, the lower one without going below zero in
        // unsigned arithmetic. Near an end `total` is smaller too, so the result stays a mean.
        for (size_t j = i - std::min(i, radius); j <= std::min(i + radius, values.size() - 1); ++j) {
            const double spread = static_cast<double>(j < i ? i - j : j - i) / sigma;
            // The grouping of the product and the order of the sums are part of the contract,
            // since another order may round to other bits.
            const double weight = std::exp(-0.5 * (spread * spread));
            sum += values[j] * weight;
            total += weight;
        }
        smoothed[i] = sum / total;
    }
    return smoothed;
}

TEST(GaussianSmoothing, GivesTheBitsOfItsDefinition) {
    // Series shorter than a window, about as long, and long enough to be smoothed in several batches, so that values
    // near the ends, within, and the last few that the lanes leave come up; with signed zeros and large coordinates.
    const auto first_difference = [](const Series& a, const Series& b) {
        // `==` would take −0 for +0, so the bits are compared.
        const auto same = [](double x, double y) { return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y); };
        // The index of the first difference, which equals the count when there is none.
        return std::ranges::mismatch(a, b, same).in1 - a.begin();
    };
    // The radii are 1, 3, 8 and 18 samples, so full windows hold 3, 7, 17 and 37. The counts below
    // fall on both sides of the larger ones.
    for (const double sigma : {0.31, 1.0, 2.5, 6.0}) {
        for (const size_t count : {1, 2, 5, 13, 17, 18, 37, 38, 39, 40, 41, 1000, 9'999}) {
            Series values(count);
            for (size_t i = 0; i < count; ++i) {
                const auto x = static_cast<double>(i);
                values[i] = i % 7 == 3 ? -0.0 : 6'400 + 900 * std::sin(x / 40) + 0.37 * std::cos(x * x);
            }
            EXPECT_EQ(first_difference(gaussian_smooth(values, sigma), gaussian_by_definition(values, sigma)), count)
                << "sigma " << sigma << ", " << count << " values";
        }
    }
    // By the definition a neighbour would still weigh about 0.004 here. At 0.3 the series is
    // returned untouched instead, whereas 0.31 above follows the definition.
    EXPECT_EQ(gaussian_smooth(Series{4, -1, 7}, 0.3), (Series{4, -1, 7}));
}

TEST(RobustSmoothing, PassesUnderAParkedLorry) {
    Series heights(200);
    for (size_t i = 0; i < heights.size(); ++i) heights[i] = 0.05 * static_cast<double>(i);
    const Series road = heights;
    // The road is at 5 to 5.15 m here, so the four samples stand about 4 m above it. The rest is a
    // straight line, which has no bend to smooth, so any deviation would come from them.
    std::fill_n(heights.begin() + 100, 4, 9.0);
    EXPECT_THAT(robust_smooth(heights, lambda_for_cut(7, 1), Series(200, 1), 1), Pointwise(DoubleNear(0.01), road));
}

TEST(RobustSmoothing, RoundsOffASharpCrest) {
    Series crest(200);
    for (size_t i = 0; i < crest.size(); ++i) crest[i] = -0.06 * std::abs(static_cast<double>(i) - 100);
    const Series weights(200, 1);
    const double lambda = lambda_for_cut(4, 1);
    // Makes sure that plain smoothing leaves too sharp a crest; otherwise the limit of 0.04 below
    // would prove nothing. The lower bound of 0.02 keeps the crest from being flattened.
    ASSERT_GT(ypp_stats(whittaker_smooth(crest, weights, lambda), 1).max, 0.045);
    EXPECT_THAT(ypp_stats(robust_smooth(crest, lambda, weights, 1), 1).max, AllOf(Le(0.04), Gt(0.02)));
}

TEST(Curvature, IsMeasuredOverTwoMetres) {
    // Two metres each way take five samples at a step of 1 m, so four give no value. Five squares
    // give (0 − 2·4 + 16) / 2² = 2.
    EXPECT_THAT(ypp_stats(Series{0, 1, 4, 9}, 1).p50, IsNan());
    EXPECT_EQ(ypp_stats(Series{0, 1, 4, 9, 16}, 1).max, 2);
    // At 0.8 m, 2 m is 2.5 samples, taken as 3, or 2.4 m. Seven samples then leave one value, |0 −
    // 2 + 0| / 2.4², without its sign.
    EXPECT_THAT(vertical_curvature(Series{0, 0, 0, 1, 0, 0, 0}, 0.8), ElementsAre(DoubleNear(2 / 5.76, 1e-12)));
}

TEST(Curvature, StatisticsAreThoseOfTheSortedList) {
    // Profiles with a step that repeats the same bends, and holes, so that equal values and NaN come up.
    for (const size_t count : {5, 6, 7, 40, 1001}) {
        Series profile(count);
        // Rounding to quarters makes equal values frequent.
        for (size_t i = 0; i < count; ++i) profile[i] = std::round(4 * std::sin(static_cast<double>(i * i % 17))) / 4;
        if (count > 30) profile[count / 3] = NAN;
        std::vector<double> sorted = vertical_curvature(profile, 1);
        std::ranges::sort(sorted, total_less);
        // The rank is cut down, not interpolated: 40 heights give 36 curvatures, and 0.95 · 35 =
        // 33.25 takes the one at index 33.
        const auto at = [&](double share) { return sorted[static_cast<size_t>(share * (sorted.size() - 1))]; };
        const CurvatureStats stats = ypp_stats(profile, 1);
        // NaN is not equal to itself, so the hole can only be compared by its bits.
        const auto bits = [](double value) { return std::bit_cast<uint64_t>(value); };
        EXPECT_EQ(bits(stats.p50), bits(at(0.5))) << count;
        EXPECT_EQ(bits(stats.p95), bits(at(0.95))) << count;
        EXPECT_EQ(bits(stats.max), bits(sorted.back())) << count;
    }
}

TEST(WidthSmoothing, NeverReachesAcrossACut) {
    const Series widths{6, 6, 6, 3, 3, 3};
    const auto smoothed = [&](std::vector<Cut> cuts) { return smooth_between_cuts(widths, 1, cuts); };
    // A cut `Avant` falls after its sample and one `Apres` before it. These two only part equal
    // widths, so the step is averaged over three samples: (6 + 6 + 3) / 3 = 5, then 4.
    EXPECT_THAT(smoothed({{0, ArmKind::Avant}, {5, ArmKind::Apres}}), ElementsAre(6, 6, 5, 4, 3, 3));
    // Both name the gap between samples 2 and 3, just where the width changes, and they are not in
    // order.
    EXPECT_EQ(smoothed({{3, ArmKind::Apres}, {2, ArmKind::Avant}}), widths);
    // The cut is now after sample 3, which averages only with the one before: (6 + 3) / 2 = 4.5.
    EXPECT_THAT(smoothed({{3, ArmKind::Avant}}), ElementsAre(6, 6, 5, 4.5, 3, 3));
}

}  // namespace
}  // namespace marl::geo
