/*
 * Gives each station a carriageway width, then smooths such series without blending two roads.
 * `road_widths` starts from the width of each station's road; where the tags state none, it cuts
 * sections across the relief, takes a strip width from each, and lets the median of nearby strips
 * narrow the class width. `junction_cuts` finds the stations where the road changes, and its cuts
 * tell `smooth_between_cuts` where averaging must stop.
 */
#include "marl-geo/route/widths.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-geo/route/arm_geometry.hpp"
#include "marl-geo/route/cross_section.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

constexpr size_t half_window = 2;    // Samples.
constexpr size_t centre_search = 2;  // Samples on either side of the axis.
constexpr double median_reach_m = 25;
constexpr size_t min_surveyed_stations = 15;
constexpr double min_surveyed_width_m = 4;
constexpr double reported_narrowing_m = 0.05;

// The result is indexed like `roads`. A road whose id is not among `ways` counts as unstated, so
// the survey may narrow it.
std::vector<bool> roads_with_stated_width(std::span<const OsmRoad> roads, std::span<const Element> ways) {
    std::vector<bool> stated;
    for (const OsmRoad& road : roads) {
        const auto way = std::ranges::find(ways, road.id, &Element::id);
        stated.push_back(way != ways.end() && tagged_width(*way).has_value());
    }
    return stated;
}

// Tries five centres, from two samples before the middle to two after, since the road may lie
// beside the mapped axis. The lowest finite cost wins, and the earlier centre on a tie. Without a
// usable centre, without edges, or with a strip wider than a carriageway can be, there is no
// width.
std::optional<double> strip_width(const CrossSection& section) {
    std::optional<size_t> centre;
    double flattest = 0;
    for (size_t i = section_middle - centre_search; i <= section_middle + centre_search; ++i) {
        const double cost = fit_cross_section(section, i, half_window);
        if (!std::isfinite(cost) || (centre && cost >= flattest)) continue;
        centre = i;
        flattest = cost;
    }
    if (!centre) return std::nullopt;
    const auto edges = carriageway_edges(section, *centre, half_window);
    if (!edges || edges->width_m() > max_carriageway_m) return std::nullopt;
    return edges->width_m();
}

std::vector<std::optional<double>> survey_widths(const ReliefTiles& relief, std::span<const AxisPoint> stations,
                                                 std::span<const StationRange> structures, double step_m) {
    const size_t margin = station_count(structure_margin_m, step_m);
    std::vector<std::optional<double>> widths(stations.size());
    for (size_t i = 0; i < stations.size(); ++i) {
        // Stations close to a bridge or tunnel stay empty, so the disturbed ground there never
        // enters a median.
        if (!near_any_range(structures, i, margin)) widths[i] = strip_width(sample_cross_section(relief, stations[i]));
    }
    return widths;
}

// The window is cut at both ends of the series. With a reach of 25, station 0 sees stations 0 to
// 25 and needs 15 surveyed widths among them.
std::optional<double> median_around(std::span<const std::optional<double>> widths, size_t station, size_t reach) {
    std::vector<double> nearby;
    const size_t last = station + std::min(reach, widths.size() - 1 - station);
    for (size_t i = station - std::min(station, reach); i <= last; ++i) {
        if (widths[i]) nearby.push_back(*widths[i]);
    }
    if (nearby.size() < min_surveyed_stations) return std::nullopt;
    // An even count takes the upper of the two middle values: of 16 widths, the ninth smallest.
    const auto median = nearby.begin() + std::ssize(nearby) / 2;
    std::ranges::nth_element(nearby, median);
    return *median;
}

// `sums[k]` holds the total of the first k values, so each window costs one subtraction whatever
// its length. At the ends the window shrinks and the divisor with it: with `half` 2, the first of
// ten values is the mean of three.
void append_moving_average(std::vector<double>& averages, std::span<const double> values, size_t half) {
    std::vector<double> sums(values.size() + 1, 0.0);
    for (size_t i = 0; i < values.size(); ++i) sums[i + 1] = sums[i] + values[i];
    for (size_t i = 0; i < values.size(); ++i) {
        const size_t first = i - std::min(half, i);
        const size_t end = i + 1 + std::min(half, values.size() - 1 - i);
        // Without a window the value is copied, since a difference of running sums could round it.
        averages.push_back(half == 0 ? values[i] : (sums[end] - sums[first]) / static_cast<double>(end - first));
    }
}

}  // namespace

GeoResult<std::vector<double>> road_widths(const GeoContext& context, const LocalFrame& frame,
                                           std::span<const OsmRoad> roads, std::span<const Element> ways,
                                           std::span<const AxisPoint> stations, std::span<const size_t> station_road,
                                           double step_m) {
    std::vector<double> widths;
    for (const size_t road : station_road) widths.push_back(roads[road].width);
    const std::vector<bool> stated = roads_with_stated_width(roads, ways);
    // Returns before the relief is fetched when it could change nothing, which includes a stage
    // without stations.
    if (std::ranges::all_of(station_road, [&](size_t road) { return stated[road]; })) return widths;

    MARL_TRY(const ReliefTiles relief, fetch_relief_1m(context, frame, station_positions(stations)));
    if (!relief.sources.used_lidar) return widths;

    const auto surveyed = survey_widths(relief, stations, span_ranges(structure_spans(roads, station_road)), step_m);
    const size_t reach = station_count(median_reach_m, step_m);
    double narrowed = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        const auto median = stated[station_road[i]] ? std::nullopt : median_around(surveyed, i, reach);
        if (!median) continue;
        // A level strip includes its verges, so it may narrow the width of the class but never widen it.
        const double class_width = widths[i];
        // For a class of 6 m, a median of 5 gives 5, a median of 3 gives 4, and a median of 7
        // gives 6. A class of 3.5 m is already below the floor, so it stays as it is.
        widths[i] = clamp(*median, min_of(class_width, min_surveyed_width_m), class_width);
        if (class_width > widths[i] + reported_narrowing_m) ++narrowed;
    }
    progress_line(context,
                  marl::format("largeur tirée du relevé (pas de `width` dans OSM) : plus étroite que la classe "
                               "sur {:.0f} m sur {:.0f}",
                               narrowed * step_m, static_cast<double>(widths.size()) * step_m));
    return widths;
}

std::vector<Cut> junction_cuts(std::span<const JunctionCandidate> candidates, std::span<const AxisPoint> stations) {
    std::vector<Cut> cuts;
    for (const JunctionCandidate& candidate : candidates) {
        if (candidate.kind != ArmKind::Embranchement || candidate.points.size() < 2 || !candidate.continues) continue;
        cuts.push_back({nearest_point_index(stations, candidate.points.front()), *candidate.continues});
    }
    return cuts;
}

std::vector<double> smooth_between_cuts(std::span<const double> values, size_t half_window, std::span<const Cut> cuts) {
    std::vector<size_t> ends{values.size()};
    for (const Cut& cut : cuts) {
        // A cut at the first or last station is skipped, for it would set apart at most that one
        // station.
        if (cut.index == 0 || cut.index + 1 >= values.size()) continue;
        // Each end is one past the last station of a run. Of ten values with a cut at 4, `Apres`
        // gives runs 0 to 3 and 4 to 9, otherwise 0 to 4 and 5 to 9.
        ends.push_back(cut.flag == ArmKind::Apres ? cut.index : cut.index + 1);
    }
    std::ranges::sort(ends);

    std::vector<double> smoothed;
    smoothed.reserve(values.size());
    for (const size_t end : ends) {
        // The values already smoothed mark where the next run starts, hence the sorting. Two cuts
        // with the same end give an empty run, which adds nothing.
        append_moving_average(smoothed, values.first(end).subspan(smoothed.size()), half_window);
    }
    return smoothed;
}

std::vector<double> half_widths_of(std::span<const double> widths) {
    std::vector<double> halves(widths.begin(), widths.end());
    for (double& width : halves) width /= 2;
    return halves;
}

}  // namespace marl::geo
