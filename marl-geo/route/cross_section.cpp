/*
 * Samples the ground across a road axis, scores how well stretches of it match a flat, gently
 * tilted strip, and finds where such a strip ends. A score is the root mean square distance from a
 * least-squares line, plus a charge for tilt beyond a free allowance. It can be had for one
 * window, or for all window positions at once from running sums held in lanes, and the two must
 * agree to the bit, so a change to the arithmetic of one belongs in the other too. Edge finding
 * fits its own line and walks outwards from the centre. Heights that are not finite mark gaps and
 * stay out of the sums.
 */
#include "marl-geo/route/cross_section.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "marl-base/math.hpp"
#include "marl-geo/route/line_fit.hpp"

namespace marl::geo {
namespace {

constexpr double free_cross_slope = 0.08;
// Converts excess slope into metres of roughness: a slope of 0.12 is 0.04 over the free 0.08 and
// adds 0.07 m to the score.
constexpr double cross_slope_cost = 1.75;
constexpr double strip_tolerance_m = 0.12;

}  // namespace

CrossSection sample_cross_section(const ReliefTiles& relief, const AxisPoint& station) {
    CrossSection section;
    ReliefSampler sampler(relief);
    // Sample 0 lies at -10 m, sample 20 on the axis and sample 40 at +10 m.
    for (size_t i = 0; i < section_samples; ++i) {
        section[i] = sampler.height(station.beside(section_offset_m(static_cast<double>(i))));
    }
    return section;
}

double fit_cross_section(const CrossSection& section, size_t centre, size_t half_window) {
    const auto offset_m = [centre](size_t i) {
        return (static_cast<double>(i) - static_cast<double>(centre)) * section_spacing_m;
    };
    LineFit fit;
    // The indices are unsigned, so a centre below the half window would wrap round instead of
    // going negative.
    for (size_t i = centre - half_window; i <= centre + half_window; ++i) fit.add(offset_m(i), section[i]);
    const auto line = fit.line(half_window + 1);
    if (!line) return std::numeric_limits<double>::quiet_NaN();

    double squares = 0;
    for (size_t i = centre - half_window; i <= centre + half_window; ++i) {
        const double residual = line->residual(offset_m(i), section[i]);
        // The residual of a missing height is not finite, and adding just one would spoil the
        // whole sum.
        if (std::isfinite(section[i])) squares += residual * residual;
    }
    const double roughness = std::sqrt(squares / static_cast<double>(fit.count()));
    return roughness + cross_slope_cost * max_of(std::abs(line->slope) - free_cross_slope, 0);
}

namespace {

// One lane a window, two lanes at a time; a table one longer than a section holds a lane past the last window.
using Lanes = std::array<double, section_samples + 1>;

struct WindowSums {
    Lanes count{}, sum_x{}, sum_z{}, sum_xx{}, sum_xz{};
};

#ifdef __SSE2__

/// All ones where `z` is finite, as `std::isfinite` says, else all zeros; and-ed with a value, the value or +0.
__m128d finite_mask(__m128d z) {
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), z);
    // A comparison with NaN is false and infinity exceeds the largest double, so both give zeros.
    return _mm_cmple_pd(magnitude, _mm_set1_pd(std::numeric_limits<double>::max()));
}

void add_window_sums(const Lanes& heights, size_t half_window, size_t lanes, WindowSums& sums) {
    // Stepping through the window outside and the lanes inside makes each lane add its heights in
    // index order, as the single fit does, while x stays the same for all lanes of a step.
    for (size_t k = 0; k <= 2 * half_window; ++k) {
        const __m128d x = _mm_set1_pd((static_cast<double>(k) - static_cast<double>(half_window)) * section_spacing_m);
        const __m128d xx = _mm_mul_pd(x, x);
        for (size_t j = 0; j < lanes; j += 2) {
            // Unaligned loads, because j + k is odd on every other step.
            const __m128d z = _mm_loadu_pd(&heights[j + k]);
            const __m128d found = finite_mask(z);
            const auto add = [&](Lanes& sum, __m128d term) {
                _mm_storeu_pd(&sum[j], _mm_add_pd(_mm_loadu_pd(&sum[j]), _mm_and_pd(found, term)));
            };
            add(sums.count, _mm_set1_pd(1.0));
            add(sums.sum_x, x);
            add(sums.sum_z, z);
            add(sums.sum_xx, xx);
            add(sums.sum_xz, _mm_mul_pd(x, z));
        }
    }
}

void add_squares(const Lanes& heights, size_t half_window, size_t lanes, const Lanes& slope, const Lanes& intercept,
                 Lanes& squares) {
    for (size_t k = 0; k <= 2 * half_window; ++k) {
        const __m128d x = _mm_set1_pd((static_cast<double>(k) - static_cast<double>(half_window)) * section_spacing_m);
        for (size_t j = 0; j < lanes; j += 2) {
            const __m128d z = _mm_loadu_pd(&heights[j + k]);
            // The intercept is taken off before the slope term; another grouping could round
            // differently.
            const __m128d residual =
                _mm_sub_pd(_mm_sub_pd(z, _mm_loadu_pd(&intercept[j])), _mm_mul_pd(_mm_loadu_pd(&slope[j]), x));
            const __m128d square = _mm_and_pd(finite_mask(z), _mm_mul_pd(residual, residual));
            _mm_storeu_pd(&squares[j], _mm_add_pd(_mm_loadu_pd(&squares[j]), square));
        }
    }
}

#else

void add_window_sums(const Lanes& heights, size_t half_window, size_t lanes, WindowSums& sums) {
    for (size_t k = 0; k <= 2 * half_window; ++k) {
        const double x = (static_cast<double>(k) - static_cast<double>(half_window)) * section_spacing_m;
        for (size_t j = 0; j < lanes; ++j) {
            const double z = heights[j + k];
            // Selecting 0.0 for a gap matches the masked addition of the SSE2 version.
            const bool found = std::isfinite(z);
            sums.count[j] += found ? 1.0 : 0.0;
            sums.sum_x[j] += found ? x : 0.0;
            sums.sum_z[j] += found ? z : 0.0;
            sums.sum_xx[j] += found ? x * x : 0.0;
            sums.sum_xz[j] += found ? x * z : 0.0;
        }
    }
}

void add_squares(const Lanes& heights, size_t half_window, size_t lanes, const Lanes& slope, const Lanes& intercept,
                 Lanes& squares) {
    for (size_t k = 0; k <= 2 * half_window; ++k) {
        const double x = (static_cast<double>(k) - static_cast<double>(half_window)) * section_spacing_m;
        for (size_t j = 0; j < lanes; ++j) {
            const double z = heights[j + k];
            const double residual = z - intercept[j] - slope[j] * x;
            squares[j] += std::isfinite(z) ? residual * residual : 0.0;
        }
    }
}

#endif

}  // namespace

CrossSection fit_cross_sections(const CrossSection& section, size_t half_window) {
    CrossSection fits;
    fits.fill(std::numeric_limits<double>::quiet_NaN());
    // A half window of 20 leaves one lane, centred on sample 20; from 21 on, the unsigned lane
    // count below would wrap.
    if (2 * half_window >= section_samples) return fits;
    // Lane j is the window centred on sample `half_window` + j. Each lane takes the steps of `LineFit` and of
    // `fit_cross_section` in their order; a missing height adds +0, which leaves a sum that starts at +0 unchanged.
    const size_t lanes = section_samples - 2 * half_window;
    // The lane count is odd, as 41 less an even number, so one spare lane fills the last pair.
    // With a half window of 4 there are 33 lanes, rounded to 34, and the highest index read is 33
    // + 8 = 41, the extra entry of the table.
    const size_t even_lanes = lanes + lanes % 2;
    Lanes heights;
    std::copy(section.begin(), section.end(), heights.begin());
    // The spare entry counts as a gap, and the spare lane's results are not read.
    heights.back() = std::numeric_limits<double>::quiet_NaN();

    WindowSums sums;
    add_window_sums(heights, half_window, even_lanes, sums);
    Lanes slope{}, intercept{};
    // Lanes with too few heights may divide by zero here; the check after the second pass leaves
    // their NaN or infinity out of the result.
    for (size_t j = 0; j < lanes; ++j) {
        const double determinant = sums.count[j] * sums.sum_xx[j] - sums.sum_x[j] * sums.sum_x[j];
        slope[j] = (sums.count[j] * sums.sum_xz[j] - sums.sum_z[j] * sums.sum_x[j]) / determinant;
        intercept[j] = (sums.sum_z[j] - slope[j] * sums.sum_x[j]) / sums.count[j];
    }
    // The residuals need the finished line, hence a second pass over the heights.
    Lanes squares{};
    add_squares(heights, half_window, even_lanes, slope, intercept, squares);
    const auto min_count = static_cast<double>(half_window + 1);
    for (size_t j = 0; j < lanes; ++j) {
        const double determinant = sums.count[j] * sums.sum_xx[j] - sums.sum_x[j] * sums.sum_x[j];
        // With a half window of 4, at least 5 of the 9 heights must be present. A half window of 0
        // passes that count but has a zero determinant, so its fits stay NaN.
        if (sums.count[j] < min_count || determinant <= 1e-9) continue;
        const double roughness = std::sqrt(squares[j] / sums.count[j]);
        fits[half_window + j] = roughness + cross_slope_cost * max_of(std::abs(slope[j]) - free_cross_slope, 0);
    }
    return fits;
}

std::optional<CarriagewayEdges> carriageway_edges(const CrossSection& section, size_t centre, size_t half_window) {
    constexpr size_t last = section_samples - 1;
    if (centre < half_window || centre + half_window > last) return std::nullopt;
    // Here x is the sample index, not metres, so the line can be evaluated directly at samples
    // outside the window.
    LineFit fit;
    for (size_t i = centre - half_window; i <= centre + half_window; ++i) {
        fit.add(static_cast<double>(i), section[i]);
    }
    const auto line = fit.line(3);
    if (!line) return std::nullopt;

    const auto on_strip = [&](size_t i) {
        // A missing height gives a NaN residual, which fails the comparison and so ends the strip
        // like a step in the ground.
        return std::abs(line->residual(static_cast<double>(i), section[i])) < strip_tolerance_m;
    };
    // The centre itself is not tested; each walk checks the next sample before moving onto it.
    size_t low = centre;
    while (low > 0 && on_strip(low - 1)) --low;
    size_t high = centre;
    while (high < last && on_strip(high + 1)) ++high;
    // A walk that got to the end of the section met no edge there, so the width is unknown.
    if (low == 0 || high == last) return std::nullopt;
    // Each edge is put halfway between the last sample on the strip and the first one off it:
    // samples 14 to 26 give 13.5 and 26.5, a width of 6.5 m.
    return CarriagewayEdges{static_cast<double>(low) - 0.5, static_cast<double>(high) + 0.5};
}

}  // namespace marl::geo
