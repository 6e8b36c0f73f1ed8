/*
 * Turns profile points into one height offset per station. The points are first filtered into
 * bumps, a linear system then finds the heights at which overlapping bumps add up to the `dz` of
 * each point, and the scaled bumps are summed along the road. Amplitudes and bumps are matched by
 * index, so both must keep the same order.
 */
#include "marl-geo/plan/profile_edits.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace marl::geo {
namespace {

constexpr double same_place_m = 5;
constexpr double min_pivot = 1e-6;
constexpr double max_amplification = 2;

struct Bump {
    double s = 0;
    double dz = 0;
    double reach_m = 0;

    /// 1 at the centre, easing to 0 at the reach.
    [[nodiscard]] double shape_at(double along_m) const {
        const double t = std::abs(along_m - s) / reach_m;
        // Slope and curvature are 0 at the centre and at the reach, so the bump joins the road
        // without a kink; halfway out it is 0.5.
        return t < 1 ? 1 - ((6 * t - 15) * t + 10) * (t * t * t) : 0;
    }
};

std::vector<Bump> bumps_on(double length_m, std::span<const ProfilPoint> points) {
    std::vector<Bump> bumps;
    for (const ProfilPoint& point : points) {
        // Written as a negation so that a NaN `s` is dropped too.
        if (!(point.s <= length_m) || !std::isfinite(point.dz)) continue;
        // Bumps with nearly the same centre would give the system nearly equal rows. One point can
        // replace two: 104 removes both 100 and 108.
        std::erase_if(bumps, [&](const Bump& earlier) { return std::abs(earlier.s - point.s) < same_place_m; });
        bumps.push_back({point.s, point.dz, profile_reach(point)});
    }
    return bumps;
}

/// Gaussian elimination with partial pivoting; each row ends with its right-hand side. None when nearly singular.
std::optional<std::vector<double>> solve_linear(std::vector<std::vector<double>> rows) {
    const size_t n = rows.size();
    for (size_t column = 0; column < n; ++column) {
        const auto size = [&](const std::vector<double>& row) { return std::abs(row[column]); };
        const auto remaining = std::span(rows).subspan(column);
        // The largest entry left in the column becomes the pivot, which keeps every factor within
        // 1 and the rounding errors small.
        std::swap(rows[column], *std::ranges::max_element(remaining, {}, size));
        if (size(rows[column]) < min_pivot) return std::nullopt;
        for (std::vector<double>& row : remaining.subspan(1)) {
            const double factor = row[column] / rows[column][column];
            // Runs through `n` to carry the right-hand side along.
            for (size_t k = column; k <= n; ++k) row[k] -= factor * rows[column][k];
        }
    }
    std::vector<double> solution(n);
    for (size_t i = n; i-- > 0;) {
        double rest = rows[i][n];
        for (size_t k = i + 1; k < n; ++k) rest -= rows[i][k] * solution[k];
        solution[i] = rest / rows[i][i];
    }
    return solution;
}

/// The heights with which the bumps together pass through every point, or else each bump's own.
std::vector<double> amplitudes_of(std::span<const Bump> bumps) {
    std::vector<double> own;
    std::vector<std::vector<double>> system;
    double limit_m = 0;
    for (const Bump& target : bumps) {
        std::vector<double>& row = system.emplace_back();
        // Each row says what the bumps add up to at one centre. Two edits of 1 m that are each at
        // 0.5 on the other's centre solve to 2/3 m each; unscaled they would give 1.5 m.
        for (const Bump& bump : bumps) row.push_back(bump.shape_at(target.s));
        row.push_back(target.dz);
        own.push_back(target.dz);
        // One limit serves all bumps, twice the largest `dz`; the small term leaves room for
        // rounding when every `dz` is 0.
        limit_m = std::max(limit_m, max_amplification * std::abs(target.dz) + 1e-9);
    }
    const auto solved = solve_linear(std::move(system));
    const bool sane =
        solved && std::ranges::all_of(*solved, [&](double height) { return std::abs(height) <= limit_m; });
    return sane ? *solved : own;
}

}  // namespace

double profile_reach(const ProfilPoint& point) {
    const double height_m = std::abs(point.dz);
    const BumpRule& bump = profile_bump;
    // Slope shrinks with the half-length and curvature with its square. For 3 m the grade asks for
    // 1.875 × 3 / 0.12 = 46.9 m and the curvature for 41.6 m, so 46.9 m holds unless `portee` is
    // larger.
    return std::max({point.portee, min_portee_m, bump.unit_slope * height_m / bump.max_grade,
                     std::sqrt(bump.unit_curvature * height_m / bump.max_curvature)});
}

std::vector<double> profile_offsets(size_t count, double step_m, std::span<const ProfilPoint> points) {
    // Subtracting after the conversion keeps a `count` of 0 from wrapping around.
    const std::vector<Bump> bumps = bumps_on((static_cast<double>(count) - 1) * step_m, points);
    const std::vector<double> amplitudes = amplitudes_of(bumps);
    std::vector<double> offsets(count);
    for (size_t k = 0; k < count; ++k) {
        for (size_t j = 0; j < bumps.size(); ++j) {
            offsets[k] += amplitudes[j] * bumps[j].shape_at(static_cast<double>(k) * step_m);
        }
    }
    return offsets;
}

}  // namespace marl::geo
