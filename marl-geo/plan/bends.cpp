/*
 * Finds the bends near drawn parts that turn too tightly for the road's width and pushes them
 * outwards until they are wide enough or another part of the track is in the way. Each pass
 * measures curvature, groups the tight samples into bends, chooses a push for each one, then moves
 * the whole line at once and resamples it. Resampling changes the number of points, so `source`
 * keeps leading back to the input points, by which `near_drawn` and `width` stay indexed
 * throughout. The passes repeat because a push changes the curvature around it.
 */
#include "marl-geo/plan/bends.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-geo/route/polyline.hpp"

namespace marl::geo {
namespace {

// `clearance_ok` turns a distance into a number of samples to skip with this bound; points further
// apart than this could be jumped over while still within reach.
constexpr double max_spacing_m = 2;

constexpr double inner_edge_radius_m = 3.75;
// For a 6 m road the required radius is 3 + 3.75 = 6.75 m, and only samples under about 6.55 m
// count as tight.
constexpr double tight_share = 0.97;  // of the required radius
constexpr size_t max_gap_in_bend = 12;
constexpr double overshoot_m = 0.3;
constexpr double min_push_m = 0.05;
constexpr double gap_between_roads_m = 3.5;
// Absorbs rounding when `clearance_ok` decides that a moved point comes no nearer.
constexpr double nearing_tolerance_m = 0.01;

constexpr size_t core_margin = 2;  // samples on each side of a bend that take the full push
constexpr double min_fade_samples = 30;
// Up to 5 m of push, all four give the same fade, since 6 × 5 is just `min_fade_samples`; they
// differ only for larger pushes.
constexpr std::array<double, 4> fade_multipliers{6, 5, 4, 3};  // samples of fade per metre of push, gentlest first
constexpr int push_halvings = 8;
constexpr int max_passes = 4;

/// A group of samples that turn too tightly the same way.
struct Bend {
    size_t first = 0;
    size_t last = 0;
    double sign = 1;  ///< 1 to the left, -1 to the right.
    double radius_m = 0;
    double required_radius_m = 0;
    double width_m = 0;
};

struct Push {
    double amount_m = 0;
    double multiplier = 0;
    bool hindered = false;
};

struct Shift {
    size_t index = 0;
    double offset_m = 0;  ///< To the right.
};

// Direction of the chord between both neighbours, or of the single adjoining segment at either
// end. `points` must not be empty; coinciding neighbours give a zero vector instead of a division
// by zero.
Vec2 tangent_at(std::span<const Vec2> points, size_t i) {
    const Vec2 chord = points[std::min(i + 1, points.size() - 1)] - points[i == 0 ? 0 : i - 1];
    return chord / std::max(length(chord), 1e-9);
}

Vec2 moved_right(std::span<const Vec2> points, size_t i, double offset_m) {
    const Vec2 tangent = tangent_at(points, i);
    return points[i] + Vec2{tangent.y, -tangent.x} * offset_m;
}

// The floor on curvature gives a straight line a radius of 1e9 m, so it never looks tight.
double radius_of(double curvature) { return 1 / std::max(std::abs(curvature), 1e-9); }

std::vector<Bend> find_bends(const ReopenedLine& line, const std::vector<bool>& near_drawn,
                             std::span<const double> width) {
    const std::vector<double> curvature = signed_curvature(line.points, bend_spread);
    std::vector<Bend> bends;
    // The samples at both ends are left out because their curvature window is cut short. Adding to
    // `i` rather than subtracting from the size keeps a short line from wrapping around.
    for (size_t i = bend_spread; i + bend_spread < curvature.size(); ++i) {
        const double width_m = width[line.source[i]];
        const double required_m = width_m * 0.5 + inner_edge_radius_m;
        const double radius_m = radius_of(curvature[i]);
        if (!near_drawn[line.source[i]] || !(radius_m < tight_share * required_m)) continue;

        const double sign = std::copysign(1.0, curvature[i]);
        // A gap of loose samples does not split a bend: after a tight sample at 40, one at 52
        // still joins if it turns the same way, while one at 53 starts a new bend.
        if (bends.empty() || bends.back().sign != sign || i - bends.back().last > max_gap_in_bend) {
            bends.push_back({i, i, sign, radius_m, required_m, width_m});
        }
        Bend& bend = bends.back();
        bend.last = i;
        // The bend keeps its worst values, the smallest radius and the largest needs, so that one
        // push serves all its samples.
        bend.radius_m = std::min(bend.radius_m, radius_m);
        bend.required_radius_m = std::max(bend.required_radius_m, required_m);
        bend.width_m = std::max(bend.width_m, width_m);
    }
    return bends;
}

/// The full push over the bend, fading along a cosine on both sides.
std::vector<Shift> shifts_of(const Bend& bend, const Push& push, size_t point_count) {
    const double fade_samples = std::max(push.multiplier * push.amount_m, min_fade_samples);
    const size_t reach = core_margin + ceil_to<size_t>(fade_samples);
    std::vector<Shift> shifts;
    for (size_t i = bend.first - std::min(bend.first, reach); i <= bend.last + reach && i < point_count; ++i) {
        // Counts the samples between `i` and the nearer end of the bend, zero inside it; both
        // subtractions are arranged so that they cannot go below zero.
        const size_t outside = i < bend.first ? bend.first - i : i - std::min(i, bend.last);
        const double faded = static_cast<double>(outside - std::min(outside, core_margin)) / fade_samples;
        if (faded >= 1) continue;
        // Half the push remains midway through the fade. Offsets are positive to the right, so a
        // left bend, whose sign is 1, moves right, which is outwards.
        shifts.push_back({i, bend.sign * (0.5 + 0.5 * std::cos(pi * faded)) * push.amount_m});
    }
    return shifts;
}

bool fits(std::span<const Vec2> points, const Bend& bend, const Push& push) {
    // A turn and a half of the opened bend, and a little more, is the bend itself and not another part of the track.
    const auto excluded = ceil_to<size_t>(3 * pi * bend.required_radius_m + 20);
    // The fading sides are tested as well as the bend, since they move too and may be what comes
    // near another part.
    return std::ranges::all_of(shifts_of(bend, push, points.size()), [&](const Shift& shift) {
        return clearance_ok(points, shift.index, shift.offset_m, excluded, bend.width_m + gap_between_roads_m);
    });
}

/// The whole push with the gentlest fade that fits, or else the largest push that fits with the shortest fade.
Push choose_push(std::span<const Vec2> points, const Bend& bend) {
    // A bend of 4 m that needs 6.75 m asks for 6.75 - 4 + 0.3 = 3.05 m. The cap matters only for
    // radii under the overshoot.
    const double wanted_m = std::min(bend.required_radius_m - bend.radius_m + overshoot_m, bend.required_radius_m);
    for (const double multiplier : fade_multipliers) {
        if (fits(points, bend, {wanted_m, multiplier})) return {wanted_m, multiplier};
    }
    // Bisection between a push that fits, or none at all, and one that does not. Returning the low
    // end means that a non-zero result has passed `fits`; eight halvings bring it within 1/256 of
    // `wanted_m` of the failing end.
    double low_m = 0;
    double high_m = wanted_m;
    for (int halving = 0; halving < push_halvings; ++halving) {
        const double middle_m = 0.5 * (low_m + high_m);
        (fits(points, bend, {middle_m, fade_multipliers.back()}) ? low_m : high_m) = middle_m;
    }
    return {low_m, fade_multipliers.back(), true};
}

/// One pass over `bends`. Returns how many were hindered.
size_t push_bends(ReopenedLine& line, std::span<const Bend> bends) {
    size_t hindered = 0;
    std::vector<double> offsets(line.points.size());
    for (const Bend& bend : bends) {
        const Push push = choose_push(line.points, bend);
        if (push.hindered) ++hindered;
        if (push.amount_m < min_push_m) continue;
        for (const auto [i, offset_m] : shifts_of(bend, push, offsets.size())) {
            // Where the fades of two bends overlap, the larger offset wins instead of the sum, so
            // neighbouring bends do not add up to a push that neither asked for.
            if (std::abs(offset_m) > std::abs(offsets[i])) offsets[i] = offset_m;
        }
    }

    // Moved points go to a separate vector because `moved_right` takes its tangent from the
    // neighbours, which must still be in their old places.
    std::vector<Vec2> moved(offsets.size());
    for (size_t i = 0; i < moved.size(); ++i) moved[i] = moved_right(line.points, i, offsets[i]);
    ResampledPolyline even = resample_polyline(moved);
    // The resampled segments index the points before this pass, so they are translated through the
    // old `line.source` before it is replaced.
    for (size_t& segment : even.source_segment) segment = line.source[segment];
    line.points = std::move(even.points);
    line.source = std::move(even.source_segment);
    return hindered;
}

std::string describe(const BendReport& report) {
    const std::string hindered =
        report.hindered == 0 ? "" : format(", {} gênés par une autre portion du tracé", report.hindered);
    return format("virages dessinés rouverts : {} (rayon le plus serré {:.1f} → {:.1f} m{})", report.reopened,
                  report.radius_before_m, report.radius_after_m, hindered);
}

}  // namespace

// The signed angle between the two tangents over the length between them: on a left circle of 10 m
// radius with samples 1 m apart and a spread of 3, about 0.6 rad over 6 m, hence 0.1. Near the
// ends the window is clamped to the line. Two points or fewer give zeros.
std::vector<double> signed_curvature(std::span<const Vec2> points, size_t spread) {
    std::vector<double> curvature(points.size());
    if (points.size() <= 2) return curvature;
    const std::vector<double> along = cumulative_lengths(points);
    for (size_t i = 0; i < points.size(); ++i) {
        const size_t behind = i - std::min(i, spread);
        const size_t ahead = std::min(i + spread, points.size() - 1);
        const Vec2 from = tangent_at(points, behind);
        const Vec2 to = tangent_at(points, ahead);
        curvature[i] = std::atan2(cross(from, to), dot(from, to)) / std::max(along[ahead] - along[behind], 1e-6);
    }
    return curvature;
}

double tightest_radius(const std::vector<bool>& near_drawn, std::span<const Vec2> points,
                       std::span<const size_t> source) {
    const std::vector<double> curvature = signed_curvature(points, bend_spread);
    double tightest_m = infinity;
    for (size_t i = bend_spread; i + bend_spread < points.size(); ++i) {
        if (near_drawn[source[i]]) tightest_m = min_of(tightest_m, radius_of(curvature[i]));
    }
    return tightest_m;
}

bool clearance_ok(std::span<const Vec2> points, size_t i, double offset_m, size_t excluded, double clearance_m) {
    const Vec2 moved = moved_right(points, i, offset_m);
    // The moved point is at most `offset_m` from the old one, so whatever lies beyond this
    // distance from the old place is also clear of the new one. With a reach of 10 m, a point 110
    // m away lets the next 50 samples be skipped.
    const double reach_m = clearance_m + std::abs(offset_m);
    double before_m = infinity;
    double after_m = infinity;
    for (size_t j = 0; j < points.size(); ++j) {
        if (std::max(i, j) - std::min(i, j) <= excluded) continue;
        const double distance_m = length(points[j] - points[i]);
        before_m = min_of(before_m, distance_m);
        after_m = min_of(after_m, length(points[j] - moved));
        // Only points within reach can change the answer, and the line needs this many to get there.
        j += to_int<uint32_t>((distance_m - reach_m) / max_spacing_m);
    }
    // The first test lets a track that already runs too close to itself still be opened, as long
    // as the gap does not shrink. With no point outside the excluded range both distances are
    // infinite and the move is accepted.
    return after_m >= before_m - nearing_tolerance_m || after_m >= clearance_m;
}

ReopenedLine reopen_bends(std::vector<Vec2> points, const std::vector<bool>& near_drawn, std::span<const double> width,
                          const NoticeSink& notice) {
    ReopenedLine line{std::move(points), std::vector<size_t>(near_drawn.size()), {}};
    std::iota(line.source.begin(), line.source.end(), size_t{0});
    // Without drawn points the line goes back as it came, with an identity `source`, a zeroed
    // report and no notice.
    if (std::ranges::find(near_drawn, true) == near_drawn.end()) return line;

    line.report.radius_before_m = tightest_radius(near_drawn, line.points, line.source);
    for (int pass = 0; pass < max_passes; ++pass) {
        const std::vector<Bend> bends = find_bends(line, near_drawn, width);
        if (bends.empty()) break;
        const size_t hindered = push_bends(line, bends);
        // Only the first pass is counted, since later passes may meet the same bends again.
        if (pass == 0) {
            line.report.reopened = bends.size();
            line.report.hindered = hindered;
        }
    }
    line.report.radius_after_m = tightest_radius(near_drawn, line.points, line.source);
    if (line.report.reopened != 0) notice(describe(line.report));
    return line;
}

}  // namespace marl::geo
