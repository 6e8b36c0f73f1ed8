/*
 * Finds the corners of a stretch of road and names them for pace notes. detect_corners samples the
 * curvature at even steps, joins samples that turn the same way into runs, and measures each run
 * as a Corner. group_corners then chains nearby kinks of alternating direction, and corner_token
 * turns a group into a word such as Right3 or KinksStartingLeft. corner_grade works from that word
 * alone, so its endings must stay in step with severity.
 */
#include "marl-stage/race/notes/corners.hpp"

#include <algorithm>

#include "marl-base/format.hpp"
#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-base/text.hpp"

namespace marl::stage {
namespace {

constexpr double sample_spacing_m = 2;
constexpr double heading_baseline_m = 10;
constexpr double min_curvature_per_m = 1.0 / 260;
// Two samples are 4 m of road: a lapse that short does not split a corner.
constexpr size_t max_bridged_samples = 2;
constexpr double min_turn_rad = 0.105;

constexpr double max_kink_turn_rad = 0.26;
constexpr double max_kink_length_m = 40;
constexpr double max_chain_gap_m = 25;

constexpr double tight_radius_m = 12.5;
constexpr double hairpin_turn_rad = 2.0;
constexpr double square_turn_rad = 1.2;
constexpr double grade_radii_m[] = {20, 33, 56, 85, 117, 165};

/// Radians a metre, positive to the left.
std::vector<double> curvature_samples(const Axis& axis, double start, double finish) {
    const auto heading = [&](double s) { return heading_of(axis.sample(s).tangent); };
    // Both ends are sampled, so 100 m gives 51 samples. The finish must not lie before the start,
    // as the count is unsigned.
    std::vector<double> curvature(floor_to<size_t>((finish - start) / sample_spacing_m) + 1);
    for (size_t i = 0; i < curvature.size(); ++i) {
        const double s = start + sample_spacing_m * static_cast<double>(i);
        const double change = heading(s + heading_baseline_m / 2) - heading(s - heading_baseline_m / 2);
        // The wrap keeps a heading that crosses pi from looking like a full turn. From 3.1 to -3.1
        // the raw change is -6.2, which becomes about 0.083, a gentle left.
        curvature[i] = (rem_euclid(change + pi, 2 * pi) - pi) / heading_baseline_m;
    }
    return curvature;
}

bool is_curved(double curvature) { return std::abs(curvature) >= min_curvature_per_m; }

/// The last sample that keeps turning the way `first` does, short lapses aside.
size_t end_of_run(std::span<const double> curvature, size_t first) {
    size_t last = first;
    // The limit moves on with last. After a match at sample 5, samples 6 and 7 may lapse and a
    // match at 8 still extends the run; lapses after the final match stay outside it.
    for (size_t i = first + 1; i < curvature.size() && i <= last + 1 + max_bridged_samples; ++i) {
        if (is_curved(curvature[i]) && (curvature[i] > 0) == (curvature[first] > 0)) last = i;
    }
    return last;
}

double smallest_radius(std::span<const double> curvature) {
    // The floor avoids a division by zero: a run with no curvature gets a radius of 1e9 m.
    double largest = 1e-9;
    for (const double value : curvature) largest = max_of(largest, std::abs(value));
    return 1 / largest;
}

// The run must not be empty, as its first sample gives the direction. Each sample stands for 2 m
// of road, so five samples of 0.02 make a turn of 0.2 rad.
Corner measure_corner(std::span<const double> run, double start, double end) {
    double sum = 0;
    for (const double value : run) sum += value;
    const size_t half = run.size() / 2;
    return {.start = start,
            .end = end,
            .radius = smallest_radius(run),
            .turn = std::abs(sample_spacing_m * sum),
            .entry_radius = smallest_radius(run.first(std::max<size_t>(half, 1))),
            .exit_radius = smallest_radius(run.subspan(half)),
            .left = run.front() > 0};
}

bool chains_to(const Corner& corner, const Corner& next) {
    return corner.is_kink() && next.is_kink() && next.start - corner.end < max_chain_gap_m && corner.left != next.left;
}

std::string severity(const Corner& corner) {
    // Tested before the kink, so a short but very tight bend still gets a tight name.
    if (corner.radius < tight_radius_m) {
        return corner.turn > hairpin_turn_rad ? "HP" : corner.turn > square_turn_rad ? "Square" : "1";
    }
    if (corner.is_kink()) return "Kink";
    // Finds the first limit above the radius, so a limit itself belongs to the next grade: 19 m is
    // grade 1, 20 m is grade 2 and 40 m is grade 3. From 165 m up the corner is Flat.
    const auto bound = std::ranges::upper_bound(grade_radii_m, corner.radius);
    return bound == std::end(grade_radii_m) ? "Flat" : format("{}", bound - std::begin(grade_radii_m) + 1);
}

}  // namespace

bool Corner::is_kink() const { return turn < max_kink_turn_rad && end - start < max_kink_length_m; }

std::vector<Corner> detect_corners(const Axis& axis, double start, double finish) {
    const std::vector<double> curvature = curvature_samples(axis, start, finish);
    const auto distance_of = [&](size_t sample) { return start + sample_spacing_m * static_cast<double>(sample); };
    std::vector<Corner> corners;
    for (size_t first = 0; first < curvature.size(); ++first) {
        if (!is_curved(curvature[first])) continue;
        const size_t last = end_of_run(curvature, first);
        const auto run = std::span(curvature).subspan(first, last + 1 - first);
        const Corner corner = measure_corner(run, distance_of(first), distance_of(last));
        if (corner.turn >= min_turn_rad) corners.push_back(corner);
        // Resumes after the run, even when its turn was too small to keep, so no sample counts
        // towards two corners.
        first = last;
    }
    return corners;
}

std::vector<CornerGroup> group_corners(std::span<const Corner> corners) {
    std::vector<CornerGroup> groups;
    for (size_t i = 0; i < corners.size(); ++i) {
        // The comparison is with the corner just before, not the first of the group, so a chain
        // can grow over any number of kinks.
        if (i > 0 && chains_to(corners[i - 1], corners[i])) {
            groups.back().last = i;
        } else {
            groups.push_back({i, i});
        }
    }
    return groups;
}

std::string corner_token(std::span<const Corner> corners, CornerGroup group) {
    const Corner& corner = corners[group.first];
    const std::string side = corner.left ? "Left" : "Right";
    return group.first == group.last ? side + severity(corner) : "KinksStarting" + side;
}

uint32_t corner_grade(std::string_view token) {
    // Square and HP rank below 1 as grade 0, while Flat, Kink and kink chains get 7, above the
    // highest digit that severity writes.
    if (!token.empty() && is_digit(token.back())) return static_cast<uint32_t>(token.back() - '0');
    return token.ends_with("HP") || token.ends_with("Square") ? 0 : 7;
}

}  // namespace marl::stage
