#pragma once

#include <array>
#include <optional>

#include "marl-geo/data/relief.hpp"
#include "marl-geo/route/curve.hpp"

namespace marl::geo {

inline constexpr size_t section_samples = 41;
inline constexpr size_t section_middle = section_samples / 2;
inline constexpr double section_spacing_m = 0.5;

/// A level strip any wider is a field or a car park, not a carriageway.
inline constexpr double max_carriageway_m = 10;

/// Ground heights across a station, from 10 m on its right to 10 m on its left; NaN where there is none.
using CrossSection = std::array<double, section_samples>;

/// The offset to the left of the axis of a sample, which may be fractional.
[[nodiscard]] constexpr double section_offset_m(double sample) {
    return section_spacing_m * sample - section_spacing_m * section_middle;
}

[[nodiscard]] CrossSection sample_cross_section(const ReliefTiles& relief, const AxisPoint& station);

/// How unlike a carriageway the window `centre` ± `half_window` is: its roughness in metres, plus a penalty for a
/// cross slope above 8 %. NaN with too few heights. The window must lie inside the section.
[[nodiscard]] double fit_cross_section(const CrossSection& section, size_t centre, size_t half_window);

/// `fit_cross_section` of every window of `half_window` that lies inside the section, by its centre; NaN at the
/// centres too near an edge. The same values to the bit, worked out for all the windows side by side.
[[nodiscard]] CrossSection fit_cross_sections(const CrossSection& section, size_t half_window);

/// Fractional sample indices.
struct CarriagewayEdges {
    double low = 0;
    double high = 0;

    [[nodiscard]] double width_m() const { return (high - low) * section_spacing_m; }
    [[nodiscard]] double middle() const { return (low + high) / 2; }
};

/// Where the ground leaves the line fitted to the window. None when it does not, on both sides, inside the section.
[[nodiscard]] std::optional<CarriagewayEdges> carriageway_edges(const CrossSection& section, size_t centre,
                                                                size_t half_window);

}  // namespace marl::geo
