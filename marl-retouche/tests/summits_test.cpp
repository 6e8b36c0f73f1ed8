/*
 * Pins down `find_summits` on small canopies built in memory, then on a source that hands out rows
 * in bands. The band test records the row ranges asked for, so a change of band size or overlap
 * shows up there.
 */
#include "marl-retouche/summits.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "marl-retouche/tests/edits.hpp"
#include "marl-retouche/vegetation.hpp"
#include "tests/support/must.hpp"

namespace marl::retouche {
namespace {

std::vector<Vec2> positions_of(const std::vector<Summit>& summits) {
    std::vector<Vec2> positions;
    for (const Summit& summit : summits) positions.push_back({summit.x, summit.y});
    return positions;
}

TEST(Summits, NeedFourMetresAfterSmoothingAndIgnoreOutliers) {
    // 16 passes and 15.9 does not: a lone node keeps a quarter of its height after smoothing, and
    // 16 / 4 is just the four metres needed.
    for (const auto& [raw, found] : {std::pair{16.0F, 1U}, {15.9F, 0U}, {45.0F, 0U}, {NAN, 0U}}) {
        FloatGrid canopy = flat_grid(1, 1, 0.0F);
        node_at(canopy, 0, 0) = raw;
        EXPECT_EQ(find_summits(canopy).size(), found) << raw;
    }
}

TEST(Summits, TheEarlierOfTwoEqualCellsWins) {
    FloatGrid canopy = flat_grid(5, 1, 0.0F);
    node_at(canopy, 0, 0) = node_at(canopy, 1, 0) = 20;
    EXPECT_EQ(positions_of(find_summits(canopy)), (std::vector<Vec2>{{0, 0}}));
}

TEST(Summits, ACrownHidesALowerTopInTheNextBand) {
    FloatGrid canopy = flat_grid(128, 1, 0.0F);  // the first band ends at y = 0
    for (int x = -1; x <= 1; ++x) {
        for (int y = -1; y <= 1; ++y) {
            node_at(canopy, x, y - 4) = 42;
            node_at(canopy, x, y + 3) = 40;
        }
    }
    stamp_crown(view_of(canopy), {{-50, 1}, 12});
    stamp_crown(view_of(canopy), {{50, 0}, 12});
    // Summits come in row order, not in the order of stamping: the crown at y = 1 was stamped
    // first but is listed last.
    EXPECT_EQ(positions_of(find_summits(canopy)), (std::vector<Vec2>{{0, -4}, {50, 0}, {-50, 1}}));
}

TEST(Summits, ReadTheSourceInBandsAndPassOnItsError) {
    using Rows = std::vector<std::pair<size_t, size_t>>;
    Rows asked;
    const auto source = [&](size_t first, size_t end, std::vector<float>& values) -> Result<> {
        asked.emplace_back(first, end);
        if (end > 300) return invalid("arbres", "fichier court");
        values.resize((end - first) * 3);
        return {};
    };
    EXPECT_TRUE(find_summits({0, 0, 1, 2, 500}, source));
    EXPECT_TRUE(find_summits({0, 0, 1, 3, 300}, source));
    // The two-column grid above asked for no rows. Neighbouring ranges share 24 rows, such as 117
    // to 140.
    EXPECT_EQ(asked, (Rows{{0, 141}, {117, 269}, {245, 300}}));
    EXPECT_EQ(test::error_of(find_summits({0, 0, 1, 3, 301}, source)), "arbres invalide : fichier court");
}

}  // namespace
}  // namespace marl::retouche
