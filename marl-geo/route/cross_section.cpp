#include "marl-geo/route/cross_section.hpp"

#include <cmath>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-geo/route/line_fit.hpp"

namespace marl::geo {
namespace {

constexpr double free_cross_slope = 0.08;
constexpr double cross_slope_cost = 1.75;
constexpr double strip_tolerance_m = 0.12;

}  // namespace

CrossSection sample_cross_section(const ReliefTiles& relief, const AxisPoint& station) {
    CrossSection section;
    ReliefSampler sampler(relief);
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
    for (size_t i = centre - half_window; i <= centre + half_window; ++i) fit.add(offset_m(i), section[i]);
    const auto line = fit.line(half_window + 1);
    if (!line) return std::numeric_limits<double>::quiet_NaN();

    double squares = 0;
    for (size_t i = centre - half_window; i <= centre + half_window; ++i) {
        const double residual = line->residual(offset_m(i), section[i]);
        if (std::isfinite(section[i])) squares += residual * residual;
    }
    const double roughness = std::sqrt(squares / static_cast<double>(fit.count()));
    return roughness + cross_slope_cost * max_of(std::abs(line->slope) - free_cross_slope, 0);
}

CrossSection fit_cross_sections(const CrossSection& section, size_t half_window) {
    CrossSection fits;
    fits.fill(std::numeric_limits<double>::quiet_NaN());
    if (2 * half_window >= section_samples) return fits;
    // Lane j is the window centred on sample `half_window` + j. Each lane takes the steps of `LineFit` and of
    // `fit_cross_section` in their order; a missing height adds +0, which leaves a sum that starts at +0 unchanged.
    const size_t lanes = section_samples - 2 * half_window;
    const size_t min_count = half_window + 1;
    using Lanes = std::array<double, section_samples>;
    Lanes count{}, sum_x{}, sum_z{}, sum_xx{}, sum_xz{};
    for (size_t k = 0; k <= 2 * half_window; ++k) {
        const double x = (static_cast<double>(k) - static_cast<double>(half_window)) * section_spacing_m;
        for (size_t j = 0; j < lanes; ++j) {
            const double z = section[j + k];
            const bool found = std::isfinite(z);
            count[j] += found ? 1.0 : 0.0;
            sum_x[j] += found ? x : 0.0;
            sum_z[j] += found ? z : 0.0;
            sum_xx[j] += found ? x * x : 0.0;
            sum_xz[j] += found ? x * z : 0.0;
        }
    }
    Lanes slope{}, intercept{};
    for (size_t j = 0; j < lanes; ++j) {
        const double determinant = count[j] * sum_xx[j] - sum_x[j] * sum_x[j];
        slope[j] = (count[j] * sum_xz[j] - sum_z[j] * sum_x[j]) / determinant;
        intercept[j] = (sum_z[j] - slope[j] * sum_x[j]) / count[j];
    }
    Lanes squares{};
    for (size_t k = 0; k <= 2 * half_window; ++k) {
        const double x = (static_cast<double>(k) - static_cast<double>(half_window)) * section_spacing_m;
        for (size_t j = 0; j < lanes; ++j) {
            const double z = section[j + k];
            const double residual = z - intercept[j] - slope[j] * x;
            squares[j] += std::isfinite(z) ? residual * residual : 0.0;
        }
    }
    for (size_t j = 0; j < lanes; ++j) {
        const double determinant = count[j] * sum_xx[j] - sum_x[j] * sum_x[j];
        if (count[j] < static_cast<double>(min_count) || determinant <= 1e-9) continue;
        const double roughness = std::sqrt(squares[j] / count[j]);
        fits[half_window + j] = roughness + cross_slope_cost * max_of(std::abs(slope[j]) - free_cross_slope, 0);
    }
    return fits;
}

std::optional<CarriagewayEdges> carriageway_edges(const CrossSection& section, size_t centre, size_t half_window) {
    constexpr size_t last = section_samples - 1;
    if (centre < half_window || centre + half_window > last) return std::nullopt;
    LineFit fit;
    for (size_t i = centre - half_window; i <= centre + half_window; ++i) {
        fit.add(static_cast<double>(i), section[i]);
    }
    const auto line = fit.line(3);
    if (!line) return std::nullopt;

    const auto on_strip = [&](size_t i) {
        return std::abs(line->residual(static_cast<double>(i), section[i])) < strip_tolerance_m;
    };
    size_t low = centre;
    while (low > 0 && on_strip(low - 1)) --low;
    size_t high = centre;
    while (high < last && on_strip(high + 1)) ++high;
    if (low == 0 || high == last) return std::nullopt;
    return CarriagewayEdges{static_cast<double>(low) - 0.5, static_cast<double>(high) + 0.5};
}

}  // namespace marl::geo
