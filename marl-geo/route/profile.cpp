/*
 * Turns samples of the ground into the height profile and cross slope of a road, and sums up their
 * quality in a few statistics. Heights come first: they are probed in parallel, then gaps are
 * filled, then structures are bridged. The flags raised on the way tell the bank survey which
 * stations to skip and the final smoothing which heights were not measured. The parallel loops
 * write just the entries of their own stations, so they need no locks, but the ground function
 * must bear concurrent calls.
 */
#include "marl-geo/route/profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-geo/route/line_fit.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();
/// Stations probed by one thread at a time: each asks the ground a few times.
constexpr size_t stations_a_batch = 128;

/// How far to each side of the axis the carriageway is probed: short of its edges, where the relief is blurred.
struct Probe {
    double edge_margin_m;
    double min_reach_m;
    double max_reach_m;

    // Five offsets, symmetric about the axis. For a half width of 3 m, `height_probe` reaches 1.5
    // m (offsets -1.5, -0.75, 0, 0.75 and 1.5) and `bank_probe` 2.5 m, as a slope is measured
    // better over a wider base.
    [[nodiscard]] std::array<double, 5> offsets_m(double half_width_m) const {
        const double reach = clamp(half_width_m - edge_margin_m, min_reach_m, max_reach_m);
        return {-reach, -reach / 2, 0, reach / 2, reach};
    }
};

constexpr Probe height_probe{1.5, 0.5, 2.0};
constexpr Probe bank_probe{0.5, 0.75, 2.5};

constexpr double minor_road_cut_m = 7;
constexpr double major_road_cut_m = 14;
constexpr double coarse_relief_cut_m = 15;

constexpr double max_raw_bank = 0.3;
constexpr double unmeasured_bank_weight = 0.001;
constexpr double bank_cut_m = 30;

// Averages the probes that have a height, so a partly unknown carriageway still counts as
// surveyed. NaN comes back when all five are unknown, and `survey_heights` turns that into a flag.
double carriageway_height(const HeightFunction& ground, const AxisPoint& station, double half_width_m) {
    double sum = 0;
    double count = 0;
    for (const double offset : height_probe.offsets_m(half_width_m)) {
        const double height = ground(station.beside(offset));
        if (!std::isfinite(height)) continue;
        sum += height;
        ++count;
    }
    return count > 0 ? sum / count : no_value;
}

// Fits height against offset, so the slope of the line is the bank in metres per metre. The probes
// go to the fit unfiltered, and a station without a line is left to the low weight in
// `survey_bank`.
std::optional<FittedLine> cross_slope(const HeightFunction& ground, const AxisPoint& station, double half_width_m) {
    LineFit fit;
    for (const double offset : bank_probe.offsets_m(half_width_m)) {
        fit.add(offset, ground(station.beside(offset)));
    }
    return fit.line(3);
}

/// Each missing height takes the one before it; those at the start take the first that is known.
void fill_gaps(std::span<double> heights) {
    // The heights {NaN, 5, NaN, 7} become {5, 5, 5, 7}. If none is known, all become 0, so that no
    // NaN reaches the interpolation or the smoothing.
    const auto known = std::ranges::find_if(heights, [](double height) { return std::isfinite(height); });
    double previous = known == heights.end() ? 0 : *known;
    for (double& height : heights) {
        if (!std::isfinite(height)) height = previous;
        previous = height;
    }
}

/// The relief shows the valley under a bridge and the hill over a tunnel: the road goes straight across.
void bridge_over(RouteElevation& elevation, StationRange structure, size_t margin) {
    auto& heights = elevation.heights;
    // Both anchors are held inside the list, the first by subtracting no more than
    // `structure.first`, as unsigned values would wrap. Stations 10 to 20 with a margin of 5 give
    // anchors 5 and 25, which keep their heights, while 6 to 24 are rewritten. With 100 m and 120
    // m at the anchors, station 15 gets 110 m.
    const size_t from = structure.first - std::min(structure.first, margin);
    const size_t to = std::min(structure.last + margin, heights.size() - 1);
    for (size_t i = from + 1; i < to; ++i) {
        heights[i] = heights[from] +
                     static_cast<double>(i - from) * (heights[to] - heights[from]) / static_cast<double>(to - from);
        elevation.flags[i] = 1;
    }
}

}  // namespace

std::vector<double> survey_bank(std::span<const AxisPoint> stations, const HeightFunction& ground,
                                std::span<const double> half_widths, std::span<const uint8_t> flags, double step_m) {
    std::vector<double> bank(stations.size(), 0.0);
    // Stations start as flagged with a bank of 0. The loop gives weight 1 to a measured slope and
    // 0.001 to an unflagged station without a line, whose bank then follows its neighbours.
    std::vector<double> weights(stations.size(), flagged_weight);
    parallel_batches(stations.size(), stations_a_batch, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            if (flags[i] != 0) continue;
            const auto line = cross_slope(ground, stations[i], half_widths[i]);
            // This wide limit of 0.3 tames outliers before they can spread through the smoothing.
            // The tighter `max_bank` is applied afterwards, to the result.
            if (line) bank[i] = clamp(line->slope, -max_raw_bank, max_raw_bank);
            weights[i] = line ? 1 : unmeasured_bank_weight;
        }
    });
    bank = whittaker_smooth(bank, weights, lambda_for_cut(bank_cut_m, step_m));
    for (double& value : bank) value = clamp(value, -max_bank, max_bank);
    return bank;
}

double profile_cut_m(std::string_view highway, bool fine_relief) {
    // Coarse relief gets the same 15 m for all road classes. With fine relief, a primary road gets
    // 14 m and a residential one 7 m.
    if (!fine_relief) return coarse_relief_cut_m;
    const std::string_view kind = highway_class(highway);
    return kind == "motorway" || kind == "trunk" || kind == "primary" ? major_road_cut_m : minor_road_cut_m;
}

RouteElevation survey_heights(std::span<const AxisPoint> stations, const HeightFunction& ground,
                              std::span<const double> half_widths, double step_m,
                              std::span<const StationRange> structures) {
    RouteElevation elevation;
    elevation.heights.resize(stations.size());
    elevation.flags.resize(stations.size());
    parallel_batches(stations.size(), stations_a_batch, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            elevation.heights[i] = carriageway_height(ground, stations[i], half_widths[i]);
            // The flag is taken before `fill_gaps`, after which a filled height can no longer be
            // told from a surveyed one.
            elevation.flags[i] = std::isfinite(elevation.heights[i]) ? 0 : 1;
        }
    });
    // Gaps must be filled before bridging, since a NaN at an anchor would spread over the whole
    // structure. Where structures overlap, a later one may take its anchors from heights that an
    // earlier one interpolated.
    fill_gaps(elevation.heights);
    for (const StationRange structure : structures) {
        bridge_over(elevation, structure, station_count(structure_margin_m, step_m));
    }
    return elevation;
}

RouteElevation survey_ground(std::span<const AxisPoint> stations, const HeightFunction& ground,
                             std::span<const double> half_widths, double step_m,
                             std::span<const StationRange> structures) {
    RouteElevation elevation = survey_heights(stations, ground, half_widths, step_m, structures);
    // This has to follow the heights, because the bank is not measured at flagged stations, those
    // on structures included.
    elevation.bank = survey_bank(stations, ground, half_widths, elevation.flags, step_m);
    return elevation;
}

RouteElevation route_elevation(std::span<const AxisPoint> stations, const ReliefTiles& relief,
                               std::span<const double> half_widths, double lambda, double step_m,
                               std::span<const StationRange> structures) {
    const auto ground = [&](Vec2 point) { return relief_height(relief, point); };
    RouteElevation elevation = survey_ground(stations, ground, half_widths, step_m, structures);
    elevation.smoothed = smooth_profile_flagged(elevation.heights, lambda, elevation.flags, step_m);
    return elevation;
}

CurvatureStats ypp_stats(std::span<const double> profile, double step_m) {
    std::vector<double> curvature = vertical_curvature(profile, step_m);
    if (curvature.empty()) return {no_value, no_value, no_value};
    // The values at these places of the sorted list, without sorting it: in the total order no two values are
    // equal but those of the same bits, so the places hold the values that sorting would put there.
    const auto less = [](double a, double b) { return total_less(a, b); };
    // Of 101 values, a share of 0.5 picks place 50. Each call reorders `curvature` but keeps its
    // values, so the calls and the final maximum can share the list.
    const auto quantile = [&](double share) {
        const auto place = curvature.begin() + to_int<ptrdiff_t>(share * static_cast<double>(curvature.size() - 1));
        std::ranges::nth_element(curvature, place, less);
        return *place;
    };
    const double p50 = quantile(0.5);
    const double p95 = quantile(0.95);
    return {p50, p95, *std::ranges::max_element(curvature, less)};
}

BankStats bank_stats(std::span<const double> bank) {
    std::vector<double> sorted;
    for (const double value : bank) sorted.push_back(std::abs(value));
    std::ranges::sort(sorted, total_less);
    // The indices round down: 4 values take the median at place 2, and 20 values take the 95th
    // percentile at 95 * 20 / 100 = 19, which is also the largest. Multiplying by 95 before
    // dividing keeps the integer arithmetic from losing the share.
    return {100 * sorted[sorted.size() / 2], 100 * sorted[95 * sorted.size() / 100], 100 * sorted.back()};
}

}  // namespace marl::geo
