#include "marl-geo/route/offset_path.hpp"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <random>

#include "marl-base/math.hpp"

namespace marl::geo {
namespace {

/// The search as the rule reads: each sample's best way in, from the sample below, the same one or the one above,
/// the first of equal candidates kept; then the cheapest end, the lowest of equal ones in the IEEE total order.
std::vector<size_t> path_by_the_rule(std::span<const OffsetCosts> costs) {
    const size_t count = costs.size();
    std::vector<OffsetCosts> best(count);
    std::vector<std::array<size_t, section_samples>> back(count);
    best[0] = costs[0];
    for (size_t i = 1; i < count; ++i) {
        for (size_t m = 0; m < section_samples; ++m) {
            double cheapest = std::numeric_limits<double>::max();
            size_t from = m;
            for (size_t k = m == 0 ? 0 : m - 1; k <= std::min(m + 1, section_samples - 1); ++k) {
                const double move_m =
                    std::abs(section_offset_m(static_cast<double>(k)) - section_offset_m(static_cast<double>(m)));
                const double candidate = best[i - 1][k] + drift_cost_per_m * move_m;
                if (candidate < cheapest) {
                    cheapest = candidate;
                    from = k;
                }
            }
            best[i][m] = cheapest + costs[i][m];
            back[i][m] = from;
        }
    }
    std::vector<size_t> path(count);
    for (size_t m = 1; m < section_samples; ++m) {
        if (total_less(best.back()[m], best.back()[path.back()])) path.back() = m;
    }
    for (size_t i = count - 1; i > 0; --i) path[i - 1] = back[i][path[i]];
    return path;
}

std::vector<size_t> cheapest_path(std::span<const OffsetCosts> costs) {
    return geo::cheapest_path(costs.size(), [&](size_t i) -> const OffsetCosts& { return costs[i]; });
}

TEST(OffsetPath, IsTheCheapestByTheRuleTiesIncluded) {
    // Few distinct costs, so that equal candidates are common; a −0 among them, and the unusable cost.
    const std::array<double, 8> few{0.0, -0.0, 0.005, 0.1, 0.2, 0.3, 5.0, 5.1};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 draws(seed);
        std::uniform_int_distribution<size_t> pick(0, few.size() - 1);
        std::uniform_real_distribution<double> any(0, 6);
        std::vector<OffsetCosts> costs(seed == 1 ? 1 : 300);
        for (OffsetCosts& station : costs) {
            for (double& cost : station) cost = seed % 2 == 0 ? any(draws) : few[pick(draws)];
        }
        EXPECT_EQ(cheapest_path(costs), path_by_the_rule(costs)) << "seed " << seed;
    }
}

TEST(OffsetPath, KeepsToTheLowerOfEqualOffsets) {
    std::vector<OffsetCosts> level(50);
    for (OffsetCosts& station : level) station.fill(1);
    EXPECT_EQ(cheapest_path(level), std::vector<size_t>(50, 0));
    // A line of −0 costs sums to +0 along the way, as much as the +0 of the lower samples.
    for (OffsetCosts& station : level) {
        station.fill(0.0);
        station[5] = -0.0;
    }
    EXPECT_EQ(cheapest_path(level), std::vector<size_t>(50, 0));
}

}  // namespace
}  // namespace marl::geo
