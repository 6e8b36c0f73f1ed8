/*
 * Samples the main line at even steps, once for a polyline in game coordinates and once for the
 * figures of a stage. The polyline covers the whole line, while the figures cover the stretch from
 * the first split to the last. The scale multiplies lengths alone: heights, widths and the start
 * point stay as the axis gives them.
 */
#include "marl-stage/corridor/statistics.hpp"

#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double polyline_spacing_m = 10;
constexpr double sample_spacing_m = 5;
constexpr double m_per_km = 1000;

// Goes from the distance to a piece, then to a segment, then to its surface. The clamp keeps that
// lookup on the main line when a split lies past either end.
bool is_paved_at(const Axis& axis, double s) {
    s = clamp(s, 0, axis.main_length);
    return is_paved(axis.surface[axis.segment_at(axis.piece_at(s), s).segment]);
}

}  // namespace

std::vector<Vec3> axis_polyline_game(const Axis& axis, const GamePlacement& placement) {
    std::vector<Vec3> polyline;
    for (const double s : even_distances(0, axis.main_length, polyline_spacing_m)) {
        const AxisSample sample = axis.sample(s);
        polyline.push_back(placement.to_game_point({sample.position.x, sample.position.y, sample.z}));
    }
    return polyline;
}

std::optional<StageStatistics> stage_statistics(const Axis& axis, std::span<const double> splits, double scale) {
    // The negated less-than also refuses a NaN at either end.
    if (splits.size() < 2 || !(splits.front() < splits.back()) || !std::isfinite(scale) || scale <= 0)
        return std::nullopt;

    const AxisSample start = axis.sample(splits.front());
    StageStatistics statistics{.length_km = (splits.back() - splits.front()) * scale / m_per_km,
                               .start = start.position,
                               .start_height = start.z,
                               .lowest = start.z,
                               .highest = start.z};
    for (size_t i = 1; i < splits.size(); ++i) {
        const double sector_km = (splits[i] - splits[i - 1]) * scale / m_per_km;
        // Repeated splits give no sector: 0, 3000, 3000 and 8000 m at scale 1 give sectors of 3
        // and 5 km.
        if (sector_km > 0) statistics.sectors_km.push_back(sector_km);
    }

    const std::vector<double> distances = even_distances(splits.front(), splits.back(), sample_spacing_m);
    double width_sum = 0;
    double paved_count = 0;
    for (const double s : distances) {
        const AxisSample sample = axis.sample(s);
        statistics.lowest = min_of(statistics.lowest, sample.z);
        statistics.highest = max_of(statistics.highest, sample.z);
        width_sum += sample.width;
        if (is_paved_at(axis, s)) ++paved_count;
    }
    statistics.mean_width = width_sum / static_cast<double>(distances.size());
    statistics.paved_share = paved_count / static_cast<double>(distances.size());
    return statistics;
}

}  // namespace marl::stage
