#include "marl-retouche/slope_limit.hpp"

#include <algorithm>
#include <functional>
#include <numbers>
#include <span>

namespace marl::retouche {
namespace {

constexpr int max_passes = 4;

/// One chamfer scan: lowers each node to its already visited neighbours plus their distance.
bool scan_forward(std::span<double> field, size_t columns, double step_m) {
    const double diagonal_m = std::numbers::sqrt2 * step_m;
    bool lowered = false;
    for (size_t row = 0, i = 0; i < field.size(); ++row) {
        for (size_t col = 0; col < columns; ++col, ++i) {
            double lowest = field[i];
            if (col > 0) lowest = std::min(lowest, field[i - 1] + step_m);
            if (row > 0) {
                const size_t below = i - columns;
                lowest = std::min(lowest, field[below] + step_m);
                if (col > 0) lowest = std::min(lowest, field[below - 1] + diagonal_m);
                if (col + 1 < columns) lowest = std::min(lowest, field[below + 1] + diagonal_m);
            }
            lowered |= lowest < field[i];
            field[i] = lowest;
        }
    }
    return lowered;
}

/// Lowers `field` to the highest field at or below it whose slope is at most 1.
void lower_to_unit_slope(std::span<double> field, size_t columns, double step_m) {
    bool lowered = true;
    for (int pass = 0; pass < max_passes && lowered; ++pass) {
        lowered = scan_forward(field, columns, step_m);
        // Reversing the values turns the grid half a turn, which makes the same scan the backward one.
        std::ranges::reverse(field);
        lowered |= scan_forward(field, columns, step_m);
        std::ranges::reverse(field);
    }
}

}  // namespace

std::vector<double> limit_slope(std::vector<double> change, size_t columns, double step_m) {
    std::vector<double> negated(change.size());
    std::ranges::transform(change, negated.begin(), std::negate{});
    lower_to_unit_slope(change, columns, step_m);
    lower_to_unit_slope(negated, columns, step_m);
    for (size_t i = 0; i < change.size(); ++i) change[i] = 0.5 * (change[i] - negated[i]);
    return change;
}

}  // namespace marl::retouche
