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
