/*
 * Reuses the host's wall segments as walls along both sides of the main line. Long, straight
 * segments become candidates, and each side is cut into nearly straight pieces, longer and longer
 * until the candidates suffice or a length limit is passed. Piece and candidate of the same rank
 * are then paired, and the segment is turned, scaled and moved so that its chord lies on the
 * piece. Pairs without ground or too close to a road are dropped. The result is indexed by host
 * segment, not by piece.
 */
#include "marl-stage/corridor/walls.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

constexpr double least_chord_cm = 30;
constexpr double max_relative_deviation = 0.05;
constexpr double max_stretch = 8;
constexpr int curve_intervals = 20;

constexpr double side_line_spacing_m = 2;
constexpr double side_line_offset_m = 7;
constexpr double bend_probe_m = 10;
constexpr double max_offset_per_radius = 0.7;

constexpr double straightness_m = 0.5;
constexpr double first_piece_length_m = 12;
constexpr double piece_length_growth = 1.1;
constexpr double last_piece_length_m = 200;

constexpr double sinking_cm = 100;
constexpr double clearance_m = 3;
constexpr double half_thickness_m = 0.1;  // Before scaling.
constexpr double clearance_search_m = 22;
constexpr double least_length = 1e-9;

Vec2 chord_of(const SplineParams& segment) { return segment.end_pos.xy() - segment.start_pos.xy(); }

// Evaluates the Hermite basis at 21 even values of t, both ends included, and ignores height. At t
// = 0 the weights leave just the start position, at t = 1 just the end position.
std::array<Vec2, curve_intervals + 1> wall_curve_samples(const SplineParams& segment) {
    std::array<Vec2, curve_intervals + 1> samples;
    for (int i = 0; i <= curve_intervals; ++i) {
        const double t = static_cast<double>(i) / curve_intervals;
        const double t2 = t * t;
        const double t3 = t2 * t;
        samples[i] = segment.start_pos.xy() * (2 * t3 - 3 * t2 + 1) + segment.start_tangent.xy() * (t3 - 2 * t2 + t) +
                     segment.end_pos.xy() * (3 * t2 - 2 * t3) + segment.end_tangent.xy() * (t3 - t2);
    }
    return samples;
}

bool is_long_and_straight(const SplineParams& segment) {
    const Vec2 chord = chord_of(segment);
    const double chord_length = length(chord);
    // This also keeps the divisions by the chord length, here and in lay_on, away from zero.
    if (chord_length < least_chord_cm) return false;
    double deviation = 0;
    for (const Vec2& sample : wall_curve_samples(segment)) {
        const Vec2 from_start = sample - segment.start_pos.xy();
        const double along = dot(from_start, chord) / chord_length;
        // The last two terms measure how far the curve runs back before its start or on past its
        // end, which the sideways distance alone would miss.
        deviation =
            std::max({deviation, std::abs(cross(from_start, chord)) / chord_length, -along, along - chord_length});
    }
    return deviation / chord_length <= max_relative_deviation;
}

/// The segments worth reusing, longest first.
std::vector<size_t> wall_candidates(std::span<const SplineParams> segments) {
    std::vector<size_t> candidates;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (is_long_and_straight(segments[i])) candidates.push_back(i);
    }
    // The order matters later: pieces take candidates from the front, so the longest segments are
    // used first.
    std::ranges::stable_sort(candidates, std::greater(), [&](size_t i) { return length(chord_of(segments[i])); });
    return candidates;
}

/// `side` is 1 for the left and -1 for the right.
std::vector<Vec2> side_line(const Axis& axis, double side) {
    std::vector<Vec2> line;
    for (const double s : even_distances(0, axis.main_length, side_line_spacing_m)) {
        const AxisSample here = axis.sample(s);
        // Sine of the change of direction over the 20 m around this point, positive where the road
        // turns left.
        const double turn = cross(axis.sample(s - bend_probe_m).tangent, axis.sample(s + bend_probe_m).tangent);
        double offset = here.width / 2 + side_line_offset_m;
        if (turn * side > 0) {
            // Inside a bend the line stays short of the centre, so that it never loops.
            const double angle = max_of(std::abs(std::asin(clamp(turn, -1, 1))), 1e-6);
            // The radius is about 20 m divided by the angle. On a road 10 m wide the plain offset
            // is 12 m; a turn of 1.4 rad means a radius near 14.3 m, so the offset drops to 10 m.
            offset = min_of(offset, max_offset_per_radius * 2 * bend_probe_m / angle);
        }
        line.push_back(here.position + left_of(here.tangent) * (side * offset));
    }
    return line;
}

// Tells whether a point between the two ends strays more than 0.5 m from their chord. The least
// length keeps coinciding ends from dividing by zero.
bool bends_between(std::span<const Vec2> line, size_t start, size_t end) {
    const Vec2 chord = line[end] - line[start];
    const double chord_length = max_of(length(chord), least_length);
    return std::ranges::any_of(line.subspan(start, end - start), [&](Vec2 point) {
        return std::abs(cross(point - line[start], chord)) / chord_length > straightness_m;
    });
}

// Walks along the line and closes a piece as soon as it is long enough or would bend. The line
// must not be empty.
void split_side_line(std::span<const Vec2> line, double piece_length, std::vector<WallPiece>& pieces) {
    size_t start = 0;
    for (size_t end = 1; end < line.size(); ++end) {
        if (bends_between(line, start, end)) {
            // Steps back to the last point that still fitted; the bent point is tried again from
            // the new start. This cannot stall: with neighbouring points just the start itself is
            // tested, and it lies on the chord.
            --end;
        } else if (length(line[end] - line[start]) < piece_length) {
            continue;
        }
        pieces.push_back({line[start], line[end]});
        start = end;
    }
    // The remainder is kept even when shorter than the piece length, unless it is negligible.
    if (length(line.back() - line[start]) > straightness_m) pieces.push_back({line[start], line.back()});
}

/// Cuts both sides into the shortest pieces that the candidates can cover, and drops those too short to cover one.
std::vector<WallPiece> choose_pieces(const Axis& axis, std::span<const SplineParams> segments,
                                     std::vector<size_t>& candidates) {
    const std::vector<Vec2> left = side_line(axis, 1);
    const std::vector<Vec2> right = side_line(axis, -1);
    for (double piece_length = first_piece_length_m;; piece_length *= piece_length_growth) {
        std::vector<WallPiece> pieces;
        split_side_line(left, piece_length, pieces);
        split_side_line(right, piece_length, pieces);
        // Dropping candidates for good is right because the piece length only grows. At 12 m, a
        // chord must measure at least 150 cm to stay.
        std::erase_if(candidates,
                      [&](size_t i) { return length(chord_of(segments[i])) / cm_per_m * max_stretch < piece_length; });
        // Bends can keep the number of pieces above the number of candidates at any length, so the
        // limit is what ends the loop in that case.
        if (piece_length > last_piece_length_m || pieces.size() <= candidates.size()) return pieces;
    }
}

// Looks at five points of the piece and skips those with no height or a NaN; empty when none of
// them has one.
std::optional<double> lowest_ground(const WallPiece& piece, const GroundFunction& ground) {
    std::optional<double> lowest;
    for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const Vec2 point = mix(piece.start, piece.end, t);
        const auto height = ground(point.x, point.y);
        if (height && !std::isnan(*height)) lowest = min_of(*height, lowest.value_or(infinity));
    }
    return lowest;
}

// Leaves the translation out, because lay_on needs this result to work the translation out.
Vec2 scale_and_turn(const WallPlacement& wall, Vec2 point) {
    return point * wall.scale * std::cos(wall.turn) + left_of(point * wall.scale) * std::sin(wall.turn);
}

WallPlacement lay_on(const WallPiece& piece, double ground, const SplineParams& segment,
                     const GamePlacement& placement) {
    const Vec3 start = placement.to_game_point({piece.start.x, piece.start.y, ground});
    const Vec2 span = placement.to_game_point({piece.end.x, piece.end.y, ground}).xy() - start.xy();
    const Vec2 chord = chord_of(segment);
    // Turn and scale compare the two chords in game coordinates. The turn is a plain difference of
    // two angles, so it may lie outside -pi to pi.
    WallPlacement wall{.piece = piece,
                       .ground = ground,
                       .height_shift = start.z - sinking_cm - segment.start_pos.z,
                       .turn = std::atan2(span.y, span.x) - std::atan2(chord.y, chord.x),
                       .scale = length(span) / length(chord)};
    // Has to come after turn and scale are set, since scale_and_turn reads both. It brings the
    // segment's start exactly onto the start of the piece.
    wall.translation = start.xy() - scale_and_turn(wall, segment.start_pos.xy());
    return wall;
}

// Tests the curve as placed rather than its chord, back in stage metres. Beside a road 6 m wide, a
// wall at scale 8 must keep 3 + 3 + 0.8 = 6.8 m from the centre. No road within the search
// distance counts as clear.
bool clears_roads(const Axis& axis, const WallPlacement& wall, const SplineParams& segment,
                  const GamePlacement& placement) {
    return std::ranges::all_of(wall_curve_samples(segment), [&](Vec2 sample) {
        const Vec2 point = placement.to_stage_point(scale_and_turn(wall, sample) + wall.translation);
        const auto road = axis.closest(point.x, point.y, clearance_search_m);
        return !road || road->distance - half_thickness_m * wall.scale >= road->width / 2 + clearance_m;
    });
}

}  // namespace

std::vector<std::optional<WallPlacement>> build_walls(const Axis& axis, std::span<const SplineParams> segments,
                                                      const GroundFunction& ground, const GamePlacement& placement) {
    std::vector<size_t> candidates = wall_candidates(segments);
    const std::vector<WallPiece> pieces = choose_pieces(axis, segments, candidates);

    std::vector<std::optional<WallPlacement>> walls(segments.size());
    // Either list may be the longer one. A pair that fails is not tried again with another
    // segment, so that piece stays bare.
    for (size_t i = 0; i < std::min(pieces.size(), candidates.size()); ++i) {
        const auto lowest = lowest_ground(pieces[i], ground);
        if (!lowest) continue;
        const SplineParams& segment = segments[candidates[i]];
        const WallPlacement wall = lay_on(pieces[i], *lowest, segment, placement);
        if (clears_roads(axis, wall, segment, placement)) walls[candidates[i]] = wall;
    }
    return walls;
}

}  // namespace marl::stage
