/*
 * Designs the height and the bank of a road station by station. The ground is surveyed, pulled
 * towards a line of limited grade where the road is drawn, smoothed, and then raised or lowered by
 * the edits. Both public functions go through `design_heights`; `design_profile` then blends two
 * banks with the same drawn share that shaped the heights. The ground has to be limited before it
 * is smoothed, since `limit_drawn_ground` rewrites the surveyed heights in place.
 */
#include "marl-geo/plan/vertical_profile.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-geo/plan/profile_edits.hpp"
#include "marl-geo/plan/runs.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

// Cut-off wavelengths of the smoothings.
constexpr double drawn_cut_m = 20;
constexpr double bend_bank_cut_m = 30;

constexpr double drawn_blend_m = 15;
constexpr double grade_allowance = 1.05;  // over the mean grade between the ends of a drawn run
constexpr double curvature_spread_m = 5;
constexpr double bank_per_curvature_m = 1.2;
constexpr double max_bend_bank = 0.06;

// Gives every value the same weight, unlike the smoothing of `base`, which uses `ground_weights`.
std::vector<double> smooth_evenly(std::span<const double> values, double cut_m, double step_m) {
    return whittaker_smooth(values, std::vector<double>(values.size(), 1), lambda_for_cut(cut_m, step_m));
}

/// 1 deep inside a drawn troncon, 0 far from one, and a smooth blend between.
std::vector<double> drawn_share(const std::vector<bool>& drawn, double step_m) {
    const size_t reach = std::max<size_t>(station_count(drawn_blend_m, step_m), 1);
    std::vector<double> shares(drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        // `min` keeps the unsigned index from wrapping below 0. The window shrinks at both ends of
        // the road, and the count is divided by its actual size.
        const size_t first = i - std::min(i, reach);
        const size_t end = std::min(i + reach + 1, drawn.size());
        double count = 0;
        for (size_t j = first; j < end; ++j) count += drawn[j];
        // With a reach of 3, the first drawn station after a long real stretch sees 4 drawn
        // stations out of 7, so 4/7 goes into `smoothstep`.
        shares[i] = smoothstep(count / static_cast<double>(end - first));
    }
    return shares;
}

/// Limits the rise between neighbours, first from the start of `heights` and then from its end, which stays.
void limit_rise(std::span<double> heights, double max_rise_m) {
    // Leaves the last height alone, so the bound may still be broken between the last two; the
    // second pass mends that. With a limit of 1, heights 0, 0, 0, 2 pass unchanged here and become
    // 0, 0, 1, 2 below. `heights` must not be empty.
    for (size_t k = 1; k + 1 < heights.size(); ++k) {
        heights[k] = clamp(heights[k], heights[k - 1] - max_rise_m, heights[k - 1] + max_rise_m);
    }
    for (size_t k = heights.size() - 1; k-- > 0;) {
        heights[k] = clamp(heights[k], heights[k + 1] - max_rise_m, heights[k + 1] + max_rise_m);
    }
}

/// Bends `ground` under the drawn runs towards a line of drivable grade, and notes the grades in `profile`.
void limit_drawn_ground(std::span<double> ground, std::span<const double> drawn, double step_m,
                        DesignedProfile& profile) {
    std::vector<double> line = smooth_evenly(ground, drawn_cut_m, step_m);
    // `last` is included in the run. A share above 0 also takes in the real stations of the blend
    // on either side.
    for (const auto [first, last] : runs_where(drawn.size(), [&](size_t k) { return drawn[k] > 0; })) {
        // A single station has no rise to limit, and its length of 0 would be a divisor below.
        if (first == last) continue;
        for (size_t k = first; k < last; ++k) {
            // Measured on the smoothed line before it is limited, so that it tells the slope of
            // the ground and not of the result.
            profile.drawn_ground_slope = max_of(profile.drawn_ground_slope, std::abs(line[k + 1] - line[k]) / step_m);
        }
        const double run_m = static_cast<double>(last - first) * step_m;
        // A rise of 40 m over 200 m gives 1.05 × 0.2 = 0.21, and one of 10 m gives 0.0525,
        // replaced by 0.15. As the limit is never below the mean grade between the ends,
        // `limit_rise` can join them without moving the run's start.
        const double grade = max_of(grade_allowance * std::abs(line[last] - line[first]) / run_m, drawn_grade);
        profile.drawn_grade_limit = max_of(profile.drawn_grade_limit, grade);
        limit_rise(std::span(line).subspan(first, last - first + 1), grade * step_m);
    }
    for (size_t k = 0; k < ground.size(); ++k) ground[k] = mix(ground[k], line[k], drawn[k]);
}

/// How closely the profile holds to the ground: loosely where that is made up, or where the road is drawn.
std::vector<double> ground_weights(std::span<const uint8_t> unmeasured, std::span<const double> drawn, double cut_m) {
    // A cut of 10 m gives (10/20)^4 = 1/16. From 20 m up the weight is 1, so a drawn station is
    // never held more tightly than a real one.
    const double drawn_weight = min_of(square(square(cut_m / drawn_cut_m)), 1);
    std::vector<double> weights(drawn.size());
    for (size_t k = 0; k < weights.size(); ++k) {
        weights[k] = (unmeasured[k] ? flagged_weight : 1) * (1 - drawn[k] + drawn[k] * drawn_weight);
    }
    return weights;
}

/// The bank that lowers the inner edge of each bend.
std::vector<double> bend_bank(const AssembledAxis& axis) {
    const size_t spread = std::max<size_t>(station_count(curvature_spread_m, axis.step), 1);
    std::vector<double> bank = signed_curvature(station_positions(axis.stations), spread);
    // Curvature of 1/40 per metre gives a bank of 0.03; bends tighter than a 20 m radius reach the
    // cap. The minus sign gives positive curvature a negative bank, with the left edge lower.
    // Capping before the smoothing keeps one sharp value from spreading to its neighbours.
    for (double& value : bank) value = clamp(-bank_per_curvature_m * value, -max_bend_bank, max_bend_bank);
    bank = smooth_evenly(bank, bend_bank_cut_m, axis.step);
    // Smoothing can overshoot near a sudden change, so the cap is applied again.
    for (double& value : bank) value = clamp(value, -max_bend_bank, max_bend_bank);
    return bank;
}

struct Elevation {
    DesignedProfile profile;  ///< Without its bank.
    RouteElevation survey;    ///< Without its bank.
    std::vector<double> drawn;
};

Elevation design_heights(const AssembledAxis& axis, std::span<const ProfilPoint> edits,
                         std::span<const double> half_widths, std::span<const Span> structures,
                         const ProfileGround& ground, const NoticeSink& notice) {
    DesignedProfile profile;
    const double cut_m = profile_cut_m(axis.dominant_highway, ground.fine_relief);
    profile.lambda = lambda_for_cut(cut_m, axis.step);

    auto survey = survey_heights(axis.stations, ground.height, half_widths, axis.step, span_ranges(structures));
    std::vector<double> drawn = drawn_share(axis.station_drawn, axis.step);
    limit_drawn_ground(survey.heights, drawn, axis.step, profile);
    // Both figures come from `limit_drawn_ground` and stay 0 without a drawn run, in which case no
    // notice is sent.
    if (profile.drawn_ground_slope > drawn_grade) {
        notice(format("pente du sol sous les tronçons dessinés : {:.0f} % au plus, ramenée à {:.0f} %",
                      100 * profile.drawn_ground_slope, 100 * profile.drawn_grade_limit));
    }

    profile.base = robust_smooth(survey.heights, profile.lambda, ground_weights(survey.flags, drawn, cut_m), axis.step);
    profile.correction = profile_offsets(axis.stations.size(), axis.step, edits);
    for (size_t k = 0; k < axis.stations.size(); ++k)
        profile.elevation.push_back(profile.base[k] + profile.correction[k]);
    return {std::move(profile), std::move(survey), std::move(drawn)};
}

}  // namespace

DesignedProfile design_profile(const AssembledAxis& axis, std::span<const ProfilPoint> edits,
                               std::span<const double> half_widths, std::span<const Span> structures,
                               const ProfileGround& ground, const NoticeSink& notice) {
    auto [profile, survey, drawn] = design_heights(axis, edits, half_widths, structures, ground, notice);
    const std::vector<double> surveyed =
        survey_bank(axis.stations, ground.height, half_widths, survey.flags, axis.step);
    const std::vector<double> leaning = bend_bank(axis);
    // A share of 0 takes the surveyed cross slope and a share of 1 the lean into the bend.
    for (size_t k = 0; k < axis.stations.size(); ++k) profile.bank.push_back(mix(surveyed[k], leaning[k], drawn[k]));
    return profile;
}

DesignedProfile design_elevation(const AssembledAxis& axis, std::span<const ProfilPoint> edits,
                                 std::span<const double> half_widths, std::span<const Span> structures,
                                 const ProfileGround& ground, const NoticeSink& notice) {
    return design_heights(axis, edits, half_widths, structures, ground, notice).profile;
}

}  // namespace marl::geo
