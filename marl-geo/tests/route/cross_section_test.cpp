/*
 * Holds the fit that handles all windows of a cross section in one go to the fit of a single
 * window, bit for bit. Synthetic sections with varied roughness and holes are put through both,
 * and windows that overrun the section must give NaN.
 */
#include "marl-geo/route/cross_section.hpp"

#include <gmock/gmock.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace marl::geo {
namespace {

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

/// A carriageway 6 m wide at 100 m, banks rising on either side, rough by `roughness`, holes where `hole` says.
CrossSection road_across(double roughness, uint32_t seed, bool (*hole)(size_t)) {
    // A fixed seed gives the same section on each run.
    std::mt19937 draws(seed);
    std::uniform_real_distribution<double> bump(-roughness, roughness);
    CrossSection section;
    for (size_t i = 0; i < section_samples; ++i) {
        // Flat up to 3 m from the middle, then rising 0.4 m per metre: 5 m out, the bank is 0.8 m
        // high.
        const double bank = std::max(std::abs(section_offset_m(static_cast<double>(i))) - 3, 0.0) * 0.4;
        const double height = 100 + bank + bump(draws);
        // The bump is drawn for holes too, so a hole leaves the heights of the other samples
        // unchanged.
        section[i] = hole(i) ? missing : height;
    }
    return section;
}

TEST(CrossSection, AllWindowsFitAsEachDoesAlone) {
    const struct {
        const char* name;
        bool (*hole)(size_t);
    } holes[] = {
        {"none", [](size_t) { return false; }},
        {"every third", [](size_t i) { return i % 3 == 0; }},
        {"a gap wider than half a window", [](size_t i) { return i >= 10 && i < 16; }},
        {"all but one", [](size_t i) { return i != 20; }},
        {"all", [](size_t) { return true; }},
    };
    for (const auto& [name, hole] : holes) {
        for (const double roughness : {0.0, 0.05, 3.0}) {
            for (const size_t half_window : {size_t{1}, size_t{4}, size_t{9}, size_t{20}}) {
                const CrossSection section = road_across(roughness, 7, hole);
                const CrossSection fits = fit_cross_sections(section, half_window);
                for (size_t centre = 0; centre < section_samples; ++centre) {
                    // Written as a sum on the right, since the indices are unsigned and a
                    // subtraction could wrap round.
                    const bool inside = centre >= half_window && centre + half_window < section_samples;
                    const double alone = inside ? fit_cross_section(section, centre, half_window)
                                                : std::numeric_limits<double>::quiet_NaN();
                    // Compared as bits because NaN never equals NaN, and so that a difference in
                    // the last digit shows.
                    EXPECT_EQ(std::bit_cast<uint64_t>(fits[centre]), std::bit_cast<uint64_t>(alone))
                        << name << ", roughness " << roughness << ", half window " << half_window << ", centre "
                        << centre << ": " << fits[centre] << " against " << alone;
                }
            }
        }
    }
}

TEST(CrossSection, AWindowWiderThanTheSectionFitsNowhere) {
    const CrossSection fits = fit_cross_sections(road_across(0.05, 3, [](size_t) { return false; }), 21);
    for (const double fit : fits) EXPECT_TRUE(std::isnan(fit));
}

}  // namespace
}  // namespace marl::geo
