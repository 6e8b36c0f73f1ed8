/*
 * Measures, on both sides of each road, how far the photo goes on looking like the road. For one
 * road, crops_along loads the photo in pieces, reference_colours learns the colour of each surface
 * from the road itself, and scan_outwards walks away from each edge until that colour is lost; the
 * widths are then smoothed. The bands keep the order of the network's roads and have one value per
 * road point, which erased_width and erasing_report rely on to index them.
 */
#include "brix-app/rendu/real_road.hpp"

#include <algorithm>
#include <map>
#include <numeric>

#include "brix-app/rendu/photo.hpp"
#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/text.hpp"

namespace brix::app {
namespace {

// crops_along cuts its batches by this number and colour_near divides by it to find the crop of a
// point, so both must use the same one.
constexpr size_t points_per_crop = 64;
// Beyond half the road's width, a scan goes up to max_erased_width_m from the edge; the 2 m are to
// spare.
constexpr double crop_margin_m = max_erased_width_m + 2;

constexpr double sampled_share_of_half_width = 0.4;
constexpr size_t min_colour_samples = 20;

constexpr double scan_start_m = -1;
constexpr double scan_step_m = 0.5;
// A distance between colours whose channels go from 0 to 255.
constexpr float colour_tolerance = 30;
constexpr int misses_to_stop = 3;
constexpr double safety_m = 1.5;
constexpr double same_stretch_slack_m = 5;

constexpr size_t dilation_points = 3;
constexpr size_t averaging_points = 6;

constexpr float reported_width_m = 6.5F;
constexpr double reported_length_m = 10;
constexpr size_t max_reported_runs = 40;

/// A road, and the photo along it.
struct Survey {
    const RoadNetwork& network;
    size_t road_index;
    const PreviewRoad& road;
    std::vector<std::optional<PhotoCrop>> crops;

    [[nodiscard]] std::optional<PhotoColour> colour_near(size_t point, Vec2 at) const {
        const auto& crop = crops[point / points_per_crop];
        return crop ? sample_crop(*crop, at) : std::nullopt;
    }

    [[nodiscard]] Vec2 left_at(size_t point) const {
        // The last point has no segment after it and takes the one before. A road must have at
        // least two points, or the subtraction wraps.
        const size_t start = std::min(point, road.size() - 2);
        const Vec2 along = (road[start + 1].position - road[start].position).xy();
        // The floor avoids a division by zero when two points coincide; the direction is then
        // null.
        return left_of(along) / std::max(hypot(along), 1e-9);
    }
};

std::vector<std::optional<PhotoCrop>> crops_along(const PreviewRoad& road, const RasterDescriptor& photo) {
    std::vector<std::optional<PhotoCrop>> crops(div_ceil(road.size(), points_per_crop));
    // Each batch writes only its own element of `crops`, so the batches need no lock.
    parallel_batches(road.size(), points_per_crop, [&](size_t begin, size_t end) {
        Rect box;
        double width = 0;
        for (size_t i = begin; i < end; ++i) {
            box.include(road[i].position.xy());
            width = std::max(width, road[i].width);
        }
        if (end < road.size()) box.include(road[end].position.xy());
        // Asking for the photo's own step gives a stride and a filter of 1: full resolution,
        // sampled bilinearly. A crop that fails stays empty, and colour_near then has no colour
        // for its points.
        crops[begin / points_per_crop] = crop_photo(photo, photo.step, box, width / 2 + crop_margin_m);
    });
    return crops;
}

// Taken by value because nth_element reorders it; it must not be empty. Channels are sorted apart,
// so the result may be a colour that no sample has: (10, 50, 90), (20, 40, 80) and (30, 60, 70)
// give (20, 50, 80).
PhotoColour median_of_each_channel(std::vector<PhotoColour> colours) {
    PhotoColour median;
    const auto middle = colours.begin() + std::ssize(colours) / 2;
    for (size_t channel = 0; channel < 3; ++channel) {
        std::ranges::nth_element(colours, middle, {}, [&](PhotoColour colour) { return colour[channel]; });
        median[channel] = (*middle)[channel];
    }
    return median;
}

/// What each surface looks like in the photo, for those that it shows enough of.
std::map<RoadSurface, PhotoColour> reference_colours(const Survey& survey) {
    std::map<RoadSurface, std::vector<PhotoColour>> samples;
    for (size_t i = 0; i < survey.road.size(); i += 2) {
        const RoadPoint& point = survey.road[i];
        const Vec2 centre = point.position.xy();
        // On a road 6 m wide, the side samples lie 1.2 m from the centre, well inside the edges.
        const Vec2 aside = survey.left_at(i) * (sampled_share_of_half_width * point.width / 2);
        for (const Vec2 at : {centre - aside, centre, centre + aside}) {
            if (const auto colour = survey.colour_near(i, at)) samples[point.surface].push_back(*colour);
        }
    }
    std::map<RoadSurface, PhotoColour> references;
    for (auto& [surface, colours] : samples) {
        if (colours.size() >= min_colour_samples) references[surface] = median_of_each_channel(std::move(colours));
    }
    return references;
}

/// Whether a scan that is `beyond` the edge at `from` has come nearer to another road, or to its own across a hairpin.
bool meets_other_stretch(const Survey& survey, const RoadPoint& from, double beyond, const RoadHits& hits) {
    // Stations of the same road this close count as the stretch being scanned: for a width of 6 m
    // and 4 m beyond the edge, 6 + 8 + 5 = 19 m. A hit on the same road further along than that is
    // the other arm of a bend.
    const double same_stretch_m = from.width + 2 * beyond + same_stretch_slack_m;
    return std::ranges::any_of(hits, [&](const RoadHit& hit) {
        return hit.edge_distance() < beyond - scan_step_m &&
               (hit.road != survey.road_index || std::abs(hit.station - from.station) > same_stretch_m);
    });
}

float scan_outwards(const Survey& survey, size_t point, Vec2 direction, PhotoColour reference, RoadHits& hits) {
    const RoadPoint& from = survey.road[point];
    double last_match = scan_start_m;
    int misses = 0;
    // Starts 1 m inside the edge. Up to two misses in a row are bridged, so a narrow mark or
    // shadow does not end the scan; the third does.
    for (double beyond = scan_start_m; beyond <= max_erased_width_m && misses < misses_to_stop; beyond += scan_step_m) {
        const Vec2 at = from.position.xy() + direction * (from.width / 2 + beyond);
        if (beyond > 0) {
            survey.network.road_hits(at, hits);
            // Without this stop, the scan would take the neighbouring road's similar colour for a
            // widening of this one. What matched before still counts.
            if (meets_other_stretch(survey, from, beyond, hits)) break;
        }
        const auto colour = survey.colour_near(point, at);
        if (!colour) break;
        const bool matches = length(*colour - reference) < colour_tolerance;
        if (matches) last_match = beyond;
        misses = matches ? 0 : misses + 1;
    }
    // A last match at 6 m gives 7.5 m. With no match at all, -1 + 1.5 = 0.5 is raised to the least
    // width, 5.5 m.
    return clamp(static_cast<float>(last_match + safety_m), min_erased_width_m, max_erased_width_m);
}

/// `reduce` of the values within `reach` places of each one.
template <class Reduce>
std::vector<float> over_windows(std::span<const float> values, size_t reach, Reduce reduce) {
    std::vector<float> reduced;
    for (size_t i = 0; i < values.size(); ++i) {
        // Taking the smaller of the two keeps the unsigned index from going below zero; windows
        // are cut short at both ends of the road.
        const size_t first = i - std::min(i, reach);
        reduced.push_back(reduce(values.subspan(first, std::min(i + reach + 1, values.size()) - first)));
    }
    return reduced;
}

/// Widened first, so that averaging does not wear a short lay-by away.
std::vector<float> smooth_widths(std::span<const float> widths) {
    // A lone 14 among 5.5s becomes seven points of 14, and the average at its middle is (7 * 14 +
    // 6 * 5.5) / 13, about 10.1; without the widening it would be about 6.2.
    const auto widened = over_windows(widths, dilation_points, [](auto window) { return std::ranges::max(window); });
    return over_windows(widened, averaging_points, [](auto window) {
        return static_cast<float>(std::accumulate(window.begin(), window.end(), 0.0) /
                                  static_cast<double>(window.size()));
    });
}

RoadBand measure_band(const Survey& survey) {
    const auto references = reference_colours(survey);
    std::vector<float> left(survey.road.size(), min_erased_width_m);
    std::vector<float> right = left;
    RoadHits hits;
    for (size_t i = 0; i < survey.road.size(); ++i) {
        const auto reference = references.find(survey.road[i].surface);
        // A surface with too few samples keeps the least width on both sides.
        if (reference == references.end()) continue;
        left[i] = scan_outwards(survey, i, survey.left_at(i), reference->second, hits);
        right[i] = scan_outwards(survey, i, -survey.left_at(i), reference->second, hits);
    }
    return {smooth_widths(left), smooth_widths(right)};
}

void list_wide_runs(std::string_view label, const PreviewRoad& road, std::span<const float> widths,
                    std::vector<std::string>& runs) {
    for (size_t i = 0; i < widths.size() && runs.size() < max_reported_runs; ++i) {
        const size_t first = i;
        float widest = 0;
        for (; i < widths.size() && widths[i] > reported_width_m; ++i) widest = std::max(widest, widths[i]);
        // The empty run is tested first, since `i - 1` would wrap at 0. The loop's own step then
        // skips the point that ended the run, which is not wide.
        if (i == first || road[i - 1].station - road[first].station < reported_length_m) continue;
        runs.push_back(format("{} {:.0f}-{:.0f} ({:.0f} m)", label, road[first].station, road[i - 1].station, widest));
    }
}

}  // namespace

std::vector<RoadBand> erase_real_road(const RoadNetwork& network, const RasterDescriptor& photo) {
    std::vector<RoadBand> bands;
    for (const PreviewRoad& road : network.roads()) {
        // The size of `bands` before the push is the index of this road, which meets_other_stretch
        // compares with that of the hits.
        bands.push_back(measure_band({network, bands.size(), road, crops_along(road, photo)}));
    }
    return bands;
}

double erased_width(const RoadNetwork& network, std::span<const RoadBand> bands, const RoadHit& hit) {
    if (bands.empty()) return min_erased_width_m;
    const PreviewRoad& road = network.roads()[hit.road];
    // Finds the first point at or after the hit, which needs stations in ascending order; past the
    // end, the last point serves.
    const auto next = std::ranges::lower_bound(road, hit.station, {}, &RoadPoint::station);
    const size_t point = std::min(static_cast<size_t>(next - road.begin()), road.size() - 1);
    return bands[hit.road][hit.offset >= 0 ? 0 : 1][point];
}

std::string erasing_report(const RoadNetwork& network, std::span<const RoadBand> bands, uint64_t ms) {
    size_t wide_points = 0;
    std::vector<std::string> runs;
    for (size_t road = 0; road < bands.size(); ++road) {
        const auto& [left, right] = bands[road];
        // A point that is wide on both sides counts once.
        for (size_t i = 0; i < left.size(); ++i) wide_points += std::max(left[i], right[i]) > reported_width_m;
        // All roads share `runs`, so the limit on reported runs holds for the whole line. The
        // suffix is "g" for the left side and "d" for the right.
        list_wide_runs(format("{}g", road), network.roads()[road], left, runs);
        list_wide_runs(format("{}d", road), network.roads()[road], right, runs);
    }
    return format("effacement de la vraie route : {} m élargis, {} ms ; {}", wide_points, ms, join(runs, ", "));
}

}  // namespace brix::app
