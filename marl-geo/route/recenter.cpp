/*
 * Moves a road axis sideways onto the level strip that fine relief shows near it. Each station
 * gets a cross section and a cost for each sideways sample, and `cheapest_path` then picks one
 * sample per station along the whole road. Those picks are centred on the strip, smoothed, faded
 * out at the ends and limited, and a new axis is fitted through the shifted stations. Without
 * LiDAR the axis comes back unmoved.
 */
#include "marl-geo/route/recenter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-geo/route/cross_section.hpp"
#include "marl-geo/route/offset_path.hpp"
#include "marl-geo/route/polyline.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

constexpr size_t half_window = 4;      // Samples: a strip 4 m wide must be level.
constexpr size_t curvature_reach = 7;  // Stations averaged on either side.
constexpr double min_curvature_per_m = 1e-4;
constexpr double offset_cost_per_m = 0.01;  // With no better evidence, the map is right.
constexpr double unusable_cost = 5;
constexpr double held_weight = 100;
constexpr double offset_cut_m = 60;
constexpr double end_fade_m = 25;
constexpr size_t stations_per_batch = 256;

/// What is known of one station before the offsets are chosen.
struct Survey {
    std::optional<CrossSection> section;  ///< None where the axis is held in place.
    double max_offset_m = 0;              ///< Any further would fold the axis over itself in a bend.
    OffsetCosts costs{};
};

// The inverse radius of the circle through three points: twice the cross product over the product
// of the sides. For (1, 0), (0, 1) and (-1, 0) that is 2 * 2 / 4 = 1. Points that coincide count
// as straight, which avoids dividing by zero.
double curvature_through(Vec2 before, Vec2 point, Vec2 after) {
    const double sides = distance(point, before) * distance(after, point) * distance(after, before);
    return sides > 1e-9 ? 2 * std::abs(cross(point - before, after - before)) / sides : 0;
}

// Averages the curvature over up to 15 stations, fewer near the ends, so that a single kink does
// not dictate the radius. The two end stations have no neighbour on one side and enter with 0. The
// floor on curvature caps a radius at 10,000 m on straight road.
std::vector<double> local_radii(std::span<const AxisPoint> stations) {
    const size_t count = stations.size();
    std::vector<double> curvature(count, 0.0);
    for (size_t i = 1; i + 1 < count; ++i) {
        curvature[i] =
            curvature_through(stations[i - 1].position(), stations[i].position(), stations[i + 1].position());
    }
    std::vector<double> radii(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t first = i - std::min(i, curvature_reach);
        const size_t last = std::min(i + curvature_reach, count - 1);
        double sum = 0;
        for (size_t j = first; j <= last; ++j) sum += curvature[j];
        radii[i] = 1 / max_of(sum / static_cast<double>(last - first + 1), min_curvature_per_m);
    }
    return radii;
}

// The costs are finite throughout, so even a station without a usable strip leaves the path a
// choice. A held station pays for distance alone, which favours the middle. Elsewhere, a sample 3
// m out with a fit of 0 costs 0.03, while one with a NaN fit costs 5 more.
OffsetCosts offset_costs(const Survey& survey) {
    OffsetCosts costs;
    const CrossSection fits = survey.section ? fit_cross_sections(*survey.section, half_window) : CrossSection{};
    for (size_t m = 0; m < section_samples; ++m) {
        const double away_m = std::abs(section_offset_m(static_cast<double>(m)));
        costs[m] = offset_cost_per_m * away_m;
        if (!survey.section) continue;
        const bool window_fits = m >= half_window && m + half_window < section_samples;
        if (window_fits) costs[m] += std::isnan(fits[m]) ? unusable_cost : fits[m];
        // The penalty is added once if the window leaves the section, the sample lies beyond the
        // limit, or both. It comes on top of a NaN fit, so an unknown sample beyond the limit is
        // worse than either alone. It only discourages the choice: `smooth_offsets` enforces the
        // limit.
        if (!window_fits || away_m > survey.max_offset_m) costs[m] += unusable_cost;
    }
    return costs;
}

std::vector<Survey> survey_stations(const ReliefTiles& relief, std::span<const AxisPoint> stations,
                                    std::span<const StationRange> held, double step_m) {
    const size_t margin = station_count(structure_margin_m, step_m);
    const std::vector<double> radii = local_radii(stations);
    std::vector<Survey> surveys(stations.size());
    parallel_batches(stations.size(), stations_per_batch, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            // Half the local radius: a bend of 50 m allows 25 m. It is set for held stations too,
            // as the final clamp reads it, and together with the section it must be ready before
            // `offset_costs` runs.
            surveys[i].max_offset_m = radii[i] * 0.5;
            if (!near_any_range(held, i, margin)) surveys[i].section = sample_cross_section(relief, stations[i]);
            surveys[i].costs = offset_costs(surveys[i]);
        }
    });
    return surveys;
}

// The path picks whole samples, whereas the middle between two edges may fall between them.
// Without edges, or with a strip too wide to be a carriageway, the picked sample itself is used.
double strip_middle_m(const CrossSection& section, size_t sample) {
    const auto edges = carriageway_edges(section, sample, half_window);
    const bool found = edges && edges->width_m() <= max_carriageway_m;
    return section_offset_m(found ? edges->middle() : static_cast<double>(sample));
}

std::vector<double> smooth_offsets(std::span<const Survey> surveys, std::span<const size_t> path, double step_m) {
    const size_t count = surveys.size();
    std::vector<double> offsets(count, 0.0);
    // Held stations keep an offset of 0 with 100 times the weight of a measured one, so the
    // smoothing bends the offsets towards 0 around them instead of jumping.
    std::vector<double> weights(count, held_weight);
    parallel_batches(count, stations_per_batch, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (!surveys[i].section) continue;
            offsets[i] = strip_middle_m(*surveys[i].section, path[i]);
            weights[i] = 1;
        }
    });
    offsets = whittaker_smooth(offsets, weights, lambda_for_cut(offset_cut_m, step_m));

    // At a step of 1 m the fade takes 25 stations, so station 5 gets t = 0.2 and the two ends get
    // 0, which pins them. The minimum of one station covers steps longer than the fade.
    const double fade_stations = max_of(end_fade_m / step_m, 1);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(std::min(i, count - 1 - i)) / fade_stations;
        // The limit comes last because smoothing can carry a large offset into a tighter bend.
        offsets[i] = clamp(offsets[i] * smoothstep(t), -surveys[i].max_offset_m, surveys[i].max_offset_m);
    }
    return offsets;
}

void report_offsets(const GeoContext& context, std::span<const double> offsets, double step_m) {
    double moved = 0;
    double largest = 0;
    for (const double offset : offsets) {
        if (std::abs(offset) > 1) ++moved;
        largest = max_of(largest, std::abs(offset));
    }
    // Stations are turned into metres by the step: 30 stations moved by more than 1 m at a step of
    // 2 m are reported as 60 m.
    progress_line(context,
                  marl::format("axe recalé sur la chaussée relevée : plus d'1 m sur {:.0f} m, au plus {:.1f} m",
                               moved * step_m, largest));
}

// Offsets are applied from the old stations, one point for each in the same order. The axis is
// then fitted anew, since sideways moves change the spacing and direction along a bend.
GeoResult<FittedAxis> shift_axis(std::span<const AxisPoint> stations, std::span<const double> offsets) {
    std::vector<Vec2> moved(stations.size());
    for (size_t i = 0; i < stations.size(); ++i) moved[i] = stations[i].beside(offsets[i]);
    return fit_axis(moved);
}

}  // namespace

GeoResult<RecenteredAxis> recenter_axis(const GeoContext& context, const LocalFrame& frame,
                                        std::span<const OsmRoad> roads, std::span<const size_t> station_road,
                                        const FittedAxis& axis, std::span<const StationRange> held) {
    MARL_TRY(ReliefTiles relief, fetch_relief_1m(context, frame, station_positions(axis.stations)));
    if (!relief.sources.used_lidar) {
        FittedAxis same = axis;
        // The given indices refer to the points that `axis` was fitted from. They are replaced by
        // 0, 1, 2 and so on, so that callers can read them as stations of the given axis whether
        // or not it moved.
        std::iota(same.source_index.begin(), same.source_index.end(), size_t{0});
        return RecenteredAxis{std::move(same), std::move(relief)};
    }

    // Structures found from the roads and the ranges held by the caller are treated alike from
    // here on.
    std::vector<StationRange> ranges = span_ranges(structure_spans(roads, station_road));
    ranges.insert(ranges.end(), held.begin(), held.end());
    const std::vector<Survey> surveys = survey_stations(relief, axis.stations, ranges, axis.step);
    const std::vector<double> offsets = smooth_offsets(
        surveys, cheapest_path(surveys.size(), [&](size_t i) -> const OffsetCosts& { return surveys[i].costs; }),
        axis.step);
    report_offsets(context, offsets, axis.step);
    MARL_TRY(FittedAxis moved, shift_axis(axis.stations, offsets));
    return RecenteredAxis{std::move(moved), std::move(relief)};
}

}  // namespace marl::geo
