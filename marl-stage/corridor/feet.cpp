#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/earthworks.hpp"

namespace marl::stage {
namespace {

// Offset over bend radius at which the feet start to count, and how much more it takes for them to count wholly.
constexpr double tight_bend = 0.45;
constexpr double tight_bend_ramp = 0.35;
constexpr double roadside_ramp_m = 2;
constexpr size_t cells_per_batch = 256;
/// Below `tight_bend` by far more than the rounding of a product and a division.
constexpr double surely_not_tight = tight_bend * (1 - 1e-9);
/// What a cell's corners may reach at most to be clear of tight bends: below `surely_not_tight` by far more than the
/// rounding of the corners' products and of a query's, for the curvatures and distances below.
constexpr double clear_of_tight = tight_bend * 0.98;
/// The sharpest bend (1/m) for which a cell is judged clear, and a margin (m) around the cell against the rounding of
/// the cell that a point falls in.
constexpr double max_judged_curvature = 1000;
constexpr double cell_margin_m = 0.01;

using Run = std::span<const AxisFoot>;

double visibility_of(const Surroundings& around, const AxisFoot& foot) {
    const auto& junctions = around.axis.junction;
    const double junction = mix(junctions[foot.segment], junctions[foot.segment + 1], foot.t);
    double hidden = 0;
    for (const AxisHit& other : around.approaches) {
        hidden = std::max(hidden, smoothstep((foot.distance - other.distance) / masking_distance_m) *
                                      (1 - smoothstep(other.junction - junction)));
    }
    return 1 - hidden;
}

/// The visible feet that no ridge parts share one vote. Nothing is visible beyond the distance `horizon`.
double foot_share(Run run, std::span<const double> visibilities, size_t index, double horizon) {
    double total = visibilities[index];
    double strongest = total;
    for (const bool forwards : {false, true}) {
        double peak = run[index].distance;
        for (size_t i = forwards ? index + 1 : index - 1; i < run.size() && peak < horizon; forwards ? ++i : --i) {
            peak = std::max(peak, run[i].distance);
            const double ridge = peak - std::max(run[index].distance, run[i].distance);
            const double vote = visibilities[i] * (1 - smoothstep(ridge / basin_ridge_m));
            total += vote;
            strongest = std::max(strongest, vote);
        }
    }
    return strongest * visibilities[index] / total;
}

void add_run(EarthworkBlend& blend, const Surroundings& around, Run run) {
    SmallVector<double, 384> visibilities;
    double horizon = 0;
    for (const AxisFoot& foot : run) {
        visibilities.push_back(visibility_of(around, foot));
        if (visibilities.back() > 0) horizon = std::max(horizon, foot.distance + basin_ridge_m);
    }
    for (size_t i = 0; i < run.size(); ++i) {
        if (visibilities[i] <= 0) continue;
        const AxisHit hit = around.axis.hit_at(run[i]);
        blend.add(hit, road_plane_height(hit, hit.width / 2 + shoulder_m), 1,
                  foot_share(run, visibilities, i, horizon));
    }
}

}  // namespace

double feet_factor(const Surroundings& around) {
    const auto& feet = around.candidates.feet;
    const auto& curvature = around.axis.curvature;
    const auto tightness = [&](const AxisFoot& foot) { return around.axis.offset_of(foot) * curvature[foot.segment]; };
    // Every foot is asked, and nearly all of them lie outside a bend, on a straight or too near the road: the product
    // before the division settles those. A foot that passes the first test is decided by the second, as before.
    const auto is_tight = [&](const AxisFoot& foot) {
        const double length = around.axis.segments[foot.segment].length;
        return foot.across * curvature[foot.segment] > length * surely_not_tight && tightness(foot) > tight_bend;
    };
    if (around.candidates.clear_of_tight_bends || std::ranges::none_of(feet, is_tight)) return 0;

    const AxisHit nearest = around.axis.hit_at(*std::ranges::min_element(feet, {}, &AxisFoot::distance));
    const double off_road = smoothstep((nearest.past_edge() - shoulder_m) / roadside_ramp_m);
    if (off_road <= 0) return 0;

    double inside_bend = 0;
    for (const AxisFoot& foot : feet) {
        inside_bend =
            std::max(inside_bend, smoothstep((tightness(foot) - tight_bend) / tight_bend_ramp) *
                                      (1 - smoothstep((foot.distance - nearest.distance) / masking_distance_m)));
    }
    return off_road * inside_bend;
}

std::vector<uint8_t> cells_clear_of_tight_bends(const Axis& axis) {
    const CandidateIndex& index = axis.candidate_index;
    // A foot is tight when the offset of its point from the segment's line, times the curvature, passes the bend's
    // threshold. That offset is linear in the point, so over a cell it is greatest at a corner.
    const auto segment_is_clear = [&](uint32_t segment, std::span<const Vec2> corners) {
        const double curvature = axis.curvature[segment];
        if (!(std::abs(curvature) <= max_judged_curvature)) return false;
        const AxisSegment& shape = axis.segments[segment];
        const Vec2 start = axis.points[segment].xy();
        return std::ranges::all_of(corners, [&](Vec2 corner) {
            return cross(shape.along, corner - start) * curvature <= shape.length * clear_of_tight;
        });
    };
    std::vector<uint8_t> clear(index.cells.size());
    parallel_batches(index.cells.size(), cells_per_batch, [&](size_t begin, size_t end) {
        for (size_t at = begin; at < end; ++at) {
            const auto [ix, iy] = index.cells[at];
            const double low_x = static_cast<double>(ix) * PointCells::cell_size - cell_margin_m;
            const double low_y = static_cast<double>(iy) * PointCells::cell_size - cell_margin_m;
            const double high_x = static_cast<double>(ix + 1) * PointCells::cell_size + cell_margin_m;
            const double high_y = static_cast<double>(iy + 1) * PointCells::cell_size + cell_margin_m;
            const std::array<Vec2, 4> corners{{{low_x, low_y}, {high_x, low_y}, {low_x, high_y}, {high_x, high_y}}};
            bool all_clear = true;
            for (uint32_t stretch = index.first_stretch[at]; all_clear && stretch < index.first_stretch[at + 1];
                 ++stretch) {
                for (uint32_t segment = index.stretches[stretch].first;
                     all_clear && segment < index.stretches[stretch].end; ++segment) {
                    all_clear = segment_is_clear(segment, corners);
                }
            }
            clear[at] = all_clear ? 1 : 0;
        }
    });
    return clear;
}

double height_from_feet(const Surroundings& around) {
    EarthworkBlend blend(around);
    for (const IndexRange& range : around.candidates.runs) add_run(blend, around, around.candidates.feet_of(range));
    return blend.height();
}

}  // namespace marl::stage
