/*
 * Averages a three by three patch of samples, then maps the mean to a weight through a smooth
 * ramp, so that a single odd cell cannot decide alone. A source without one finite sample in the
 * patch passes the question on to the next.
 */
#include "marl-stage/corridor/clearing.hpp"

#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

// A mean canopy up to 1.5 m gives weight 1, from 4 m up 0, and 2.75 m gives 0.5.
constexpr double open_canopy_m = 1.5;
constexpr double canopy_ramp_m = 2.5;
// The ramp runs from 0 at a brightness of 90 to 1 at 120.
constexpr double wooded_brightness = 90;
constexpr double brightness_ramp = 30;

/// The mean of `value(dx, dy)` over a cell and its eight neighbours, where it is finite.
template <class Value>
std::optional<double> neighbourhood_mean(const Value& value) {
    double sum = 0;
    int count = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const double sample = value(dx, dy);
            // Skipped samples are not counted either: at a corner of the photo, four remain and
            // the sum is divided by four.
            if (!std::isfinite(sample)) continue;
            sum += sample;
            ++count;
        }
    }
    return count > 0 ? std::optional(sum / count) : std::nullopt;
}

/// NaN outside the photo.
double brightness(const ByteGrid& ortho, double column, double row) {
    const bool inside =
        column >= 0 && row >= 0 && column < static_cast<double>(ortho.nx) && row < static_cast<double>(ortho.ny);
    if (!inside) return NAN;
    // Three bytes per cell, row after row: with 100 columns, row 2 and column 5 start at byte 615.
    const size_t at = 3 * (to_int<size_t>(row) * ortho.nx + to_int<size_t>(column));
    if (at + 3 > ortho.cells.size()) return NAN;
    return (ortho.cells[at] + ortho.cells[at + 1] + ortho.cells[at + 2]) / 3.0;
}

}  // namespace

double clearing_weight(const std::optional<FloatGrid>& vegetation, const std::optional<ByteGrid>& ortho, double x,
                       double y) {
    if (vegetation) {
        const double step = vegetation->step;
        const auto canopy =
            neighbourhood_mean([&](int dx, int dy) { return vegetation->sample(x + dx * step, y + dy * step); });
        if (canopy) return 1 - smoothstep((*canopy - open_canopy_m) / canopy_ramp_m);
    }
    if (ortho) {
        const double column = std::round((x - ortho->x0) / ortho->step);
        const double row = std::round((y - ortho->y0) / ortho->step);
        const auto light =
            neighbourhood_mean([&](int dx, int dy) { return brightness(*ortho, column + dx, row + dy); });
        if (light) return smoothstep((*light - wooded_brightness) / brightness_ramp);
    }
    return 1;
}

}  // namespace marl::stage
