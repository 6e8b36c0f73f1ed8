/*
 * Works out the cross-section of a road at one distance along its piece. `station` lays a line
 * across the road, finds the part of the carriageway that no other road claims, takes off what a
 * neighbour's widening covers, and derives the two sides from what is left. The code for a side
 * knows only positive offsets, so the right side is handled by mirroring the section. Most limits
 * are found by coarse probing followed by bisection between a probe that passes and one that
 * fails. `refine_stations` adds stations halfway wherever two neighbouring sections differ too
 * much.
 */
#include "marl-stage/corridor/station.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/claims.hpp"
#include "marl-stage/corridor/station_look.hpp"

namespace marl::stage {
namespace {

// An 8 m carriageway is probed every 0.5 m, so a narrower claim can slip between two probes. Ten
// bisection steps then narrow a limit to about half a millimetre.
constexpr int carriageway_intervals = 16;
constexpr int verge_intervals = 8;
constexpr int bisection_steps = 10;
constexpr double least_carriageway_m = 0.001;
constexpr double least_verge_m = 0.05;
constexpr double verge_overlap_m = 0.02;     // Where two verges meet.
constexpr double widening_overlap_m = 0.15;  // Where a verge meets another road's widening.
// Absorbs rounding, so that an extent equal to the full width does not pass for a shortened one.
constexpr double full_extent_slack_m = 1e-6;
constexpr double junction_range_m = 8;

constexpr double end_lift_m = 0.006;
constexpr double main_extra_lift_m = 0.014;
constexpr double lift_per_level_m = 0.003;
constexpr double trimmed_edge_lift_m = 0.016;
constexpr double end_fade_m = 4;

constexpr int max_refinement_depth = 5;
constexpr double extent_tolerance_m = 0.15;

/// The line across the road on which a station's extents are sought. Offsets are positive to the left.
struct Section {
    const Axis& axis;
    RoadPlace place;
    Vec2 normal;
    double half_width = 0;
    uint8_t level = 0;

    [[nodiscard]] Vec2 at(double offset) const { return place.position + normal * offset; }

    [[nodiscard]] bool claimed(double offset) const {
        return is_claimed(axis, place, at(offset), Rivals::SameLevel, std::abs(offset) + axis.max_width / 2 + 1);
    }
    [[nodiscard]] double reach(double low, double high, Rivals rivals) const {
        return lateral_reach(axis, place, normal, low, high, rivals);
    }
    [[nodiscard]] bool on_widening(double offset, std::optional<Vec2> heading = std::nullopt) const {
        return beside_lower_road(axis, place.piece, level, at(offset), heading);
    }
    /// The same line with its offsets running to the right.
    [[nodiscard]] Section mirrored() const { return {axis, place, -normal, half_width, level}; }
};

/// Offsets of the two ends of the carriageway.
struct Extent {
    double right = 0;
    double left = 0;

    // Also false for a default extent, which is how `widest_free_part` reports that every probe
    // was claimed.
    [[nodiscard]] bool is_usable() const { return left - right > least_carriageway_m; }
};

/// The widest unclaimed part of a section whose middle lies on another road.
Extent widest_free_part(const Section& section) {
    // Probe 0 is the right edge and the last probe the left edge. With a half width of 4 and only
    // probes 3 to 6 free, the right limit is sought between -3 and -2.5 and the left one between
    // -1 and -0.5.
    const double half_width = section.half_width;
    const auto offset = [&](int probe) { return probe * 2 * half_width / carriageway_intervals - half_width; };
    const auto claimed = [&](double at) { return section.claimed(at); };

    // An empty run, one shorter than a single probe, so that even one free probe replaces it. Of
    // two equally long runs the one further right is kept.
    int first = 0;
    int last = -1;
    for (int probe = 0, run_start = 0; probe <= carriageway_intervals; ++probe) {
        if (claimed(offset(probe))) {
            run_start = probe + 1;
        } else if (probe - run_start > last - first) {
            first = run_start;
            last = probe;
        }
    }
    if (last < 0) return {};

    Extent extent{-half_width, half_width};
    // The first offset is claimed and the second is free. Taking the failing end of the bisection
    // keeps the extent off the claimed ground.
    if (first > 0) extent.right = bisect({offset(first - 1), offset(first)}, bisection_steps, claimed).fails;
    if (last < carriageway_intervals) {
        extent.left = bisect({offset(last + 1), offset(last)}, bisection_steps, claimed).fails;
    }
    return extent;
}

/// The part of the road's width that no other road claims, if any.
std::optional<Extent> free_carriageway(const Section& section) {
    // With a free middle, each limit is the reach outwards from the axis. The mirrored reach is a
    // positive distance to the right, hence the minus sign.
    if (!section.claimed(0)) {
        return Extent{-section.mirrored().reach(0, section.half_width, Rivals::SameLevel),
                      section.reach(0, section.half_width, Rivals::SameLevel)};
    }
    const Extent extent = widest_free_part(section);
    return extent.is_usable() ? std::optional(extent) : std::nullopt;
}

/// Takes off what the widening of a road running alongside already covers.
Extent trim_to_widening(const Section& section, Extent free) {
    // The normal is the road's direction turned left once; turning it left again gives the
    // opposite direction, so the minus sign restores the heading.
    const Vec2 heading = -left_of(section.normal);
    const double interval = (free.left - free.right) / carriageway_intervals;
    const auto offset = [&](int probe) { return free.right + probe * interval; };
    const auto covered = [&](double at) { return section.on_widening(at, heading); };

    std::array<bool, carriageway_intervals + 1> probes{};
    for (int probe = 0; probe <= carriageway_intervals; ++probe) probes[probe] = covered(offset(probe));
    if (std::ranges::count(probes, true) == 0) return free;

    // A side that another road has already narrowed is the one to trim. If neither or both are
    // narrowed, the covered end decides, and when the two ends agree there is nothing to choose by
    // and the extent stays as it is.
    const bool right_narrowed = free.right > full_extent_slack_m - section.half_width;
    const bool left_narrowed = free.left < section.half_width - full_extent_slack_m;
    const bool one_side_narrowed = right_narrowed != left_narrowed;
    if (!one_side_narrowed && probes.front() == probes.back()) return free;

    Extent trimmed = free;
    if (one_side_narrowed ? right_narrowed : probes.front()) {
        // The scan stops because at least one probe is covered. For a free extent of -4 to 4 with
        // probes 0 to 3 covered, the new right limit lies between -2.5 and -2.
        int last = carriageway_intervals;
        while (!probes[last]) --last;
        // When the far end is covered too, there is no uncovered probe to bisect towards, so only
        // a strip as wide as the road overlap is kept at that end.
        trimmed.right = probes.back() ? free.left - road_overlap_m
                                      : bisect({offset(last), offset(last + 1)}, bisection_steps, covered).fails;
    } else {
        int first = 0;
        while (!probes[first]) ++first;
        trimmed.left = probes.front() ? free.right + road_overlap_m
                                      : bisect({offset(first), offset(first - 1)}, bisection_steps, covered).fails;
    }
    // If trimming leaves next to nothing, the whole free extent is kept instead.
    return trimmed.is_usable() ? trimmed : free;
}

/// The stretch beside the carriageway that is this road's to cover.
struct VergeRoom {
    double start = 0;
    double end = 0;
};

// Looks only towards positive offsets, starting at the full half width even where the carriageway
// itself is narrower.
VergeRoom verge_room(const Section& section) {
    const double half_width = section.half_width;
    VergeRoom room{half_width, section.reach(half_width, half_width + verge_width_m, Rivals::AnyLevel)};
    if (room.end <= half_width || section.level < road_level::giving_way) return room;

    const double interval = (room.end - half_width) / verge_intervals;
    const auto offset = [&](int probe) { return half_width + probe * interval; };
    const auto covered = [&](double at) { return section.on_widening(at); };
    // Covered ground is cut off only at the two ends of the room; a covered stretch between free
    // probes stays part of it.
    int first_free = 0;
    while (first_free <= verge_intervals && covered(offset(first_free))) ++first_free;
    // Everything is covered: an empty room, which the callers turn into a side without a verge
    // unless the carriageway leaves some of its own.
    if (first_free > verge_intervals) return {room.end, room.end};
    // Needs no lower bound, since the scan ends at `first_free` at the latest.
    int last_free = verge_intervals;
    while (covered(offset(last_free))) --last_free;

    if (first_free > 0) {
        const Boundary boundary = bisect({offset(first_free - 1), offset(first_free)}, bisection_steps, covered);
        // Starts a little inside the widening so that no gap shows between them, but never inside
        // this road's own half width.
        room.start = max_of(boundary.middle() - widening_overlap_m, half_width);
    }
    if (last_free < verge_intervals) {
        const Boundary boundary = bisect({offset(last_free + 1), offset(last_free)}, bisection_steps, covered);
        room.end = min_of(boundary.middle() + widening_overlap_m, room.end);
    }
    room.end = max_of(room.end, room.start);
    return room;
}

bool is_cut_short(const Section& section, VergeRoom room) {
    return room.end < section.half_width + verge_width_m - full_extent_slack_m;
}

// A shortened verge runs 2 cm past its limit to overlap what it meets; a full one ends exactly at
// the verge width.
double verge_end(const Section& section, VergeRoom room) {
    return is_cut_short(section, room) ? room.end + verge_overlap_m : section.half_width + verge_width_m;
}

// All three extents coincide, so the verge has no width.
StationSide without_verge(double edge) { return {.edge = edge, .inner = edge, .outer = edge, .is_short = true}; }

// The room starts at the half width or beyond, so the strip between a trimmed edge and the verge
// is left to the road alongside.
StationSide trimmed_side(const Section& section, double edge, VergeRoom room) {
    if (room.start + least_verge_m > room.end) return without_verge(edge);
    return {.edge = edge, .inner = max_of(room.start, edge), .outer = verge_end(section, room), .is_short = true};
}

/// The carriageway stops at another road; the verge starts again on the far side of it.
StationSide narrowed_side(const Section& section, double edge, VergeRoom room) {
    const double half_width = section.half_width;
    const auto claimed = [&](double at) { return section.claimed(at); };
    double inner = half_width;
    // Tests 1 mm inside the full width. If that is claimed, the other road covers the rest of the
    // carriageway and the verge can start only at the half width.
    if (!claimed(half_width - 0.001)) {
        const double start = max_of(edge, 0);
        // Searches from the edge, which overlaps the other road, out to the free ground behind it.
        // With a half width of 4 and a claim from 1 to 3, the verge starts at 2.98. A negative
        // edge is replaced by 0, so the search stays on this side of the axis.
        inner = max_of(bisect({start, half_width}, 12, claimed).fails - verge_overlap_m, start);
    }
    // Even with no room beyond the half width, a verge is kept if more than 5 cm of free ground
    // lies within it.
    const bool has_room = room.end >= half_width + least_verge_m;
    if (!has_room && inner >= half_width - least_verge_m) return without_verge(edge);
    const double outer = has_room ? verge_end(section, room) : half_width + verge_overlap_m;
    return {.edge = edge, .inner = inner, .outer = outer, .is_short = true};
}

StationSide full_side(const Section& section, VergeRoom room) {
    const double half_width = section.half_width;
    double widening = upper_road_margin(section.axis, section.place, section.normal, half_width);
    // The widening must stop where a road of the same level begins, so it is limited to the reach
    // beyond the half width.
    if (widening > 0) {
        widening = clamp(section.reach(half_width, half_width + widening, Rivals::SameLevel) - half_width, 0, widening);
    }
    const double edge = half_width + widening;
    const double inner = max_of(edge, room.start);
    const bool cut_short = is_cut_short(section, room);
    // The widening, or a late start of the room, can use up the verge. The side then counts as
    // short only if it has no widening.
    if (inner + least_verge_m > room.end) {
        return {
            .edge = edge, .inner = edge, .outer = edge, .widening = widening, .is_short = widening <= 0 && cut_short};
    }
    return {
        .edge = edge, .inner = inner, .outer = verge_end(section, room), .widening = widening, .is_short = cut_short};
}

/// The side of `section` with positive offsets, whose carriageway is free up to `free` and kept up to `kept`.
StationSide side_of(const Section& section, double free, double kept, double drop) {
    // Both `free` and `kept` can be negative: when the free part runs from 1 to 4 on the left, the
    // right side is called with -1.
    const bool narrowed = kept < section.half_width - full_extent_slack_m;
    // A narrowed carriageway runs on a little past its limit, so that it overlaps the road it
    // meets.
    const double edge = narrowed ? kept + road_overlap_m : section.half_width;
    const VergeRoom room = verge_room(section);
    // Has to come before the test for narrowing, because a trimmed side is usually narrowed as
    // well and would lose its drop.
    if (kept < free - 1e-9) {
        StationSide side = trimmed_side(section, edge, room);
        side.drop = drop;
        return side;
    }
    return narrowed ? narrowed_side(section, edge, room) : full_side(section, room);
}

// Only hits with a smaller junction value count, and the slack keeps equal values out. A station
// whose own value is about 0 returns early, without a search.
bool gives_way_nearby(const Section& section, double junction) {
    constexpr double slack = 1e-6;
    if (junction <= slack) return false;
    const double range = section.half_width + junction_range_m;
    const Vec2 position = section.place.position;
    const AxisHits hits = section.axis.nearest(position.x, position.y, section.axis.max_width / 2 + range);
    return std::ranges::any_of(hits, [&](const AxisHit& hit) {
        return hit.junction < junction - slack && hit.beyond < range && hit.past_edge() < range;
    });
}

/// 0 at a free end of the network, where the road sinks to the ground, and 1 from a few metres on.
double end_fade(const Axis& axis, const RoadPlace& place) {
    // An end that is not open counts as infinitely far away, so it causes no fade. At 2 m from an
    // open end the fade is 0.5.
    const AxisPiece& piece = axis.pieces[place.piece];
    const double from_start = piece.open_start ? place.s - axis.s[piece.first] : infinity;
    const double to_end = piece.open_end ? axis.s[piece.end - 1] - place.s : infinity;
    return smoothstep(min_of(from_start, to_end) / end_fade_m);
}

// Compares the extents only; a change in height or drop alone does not call for more stations.
bool differ(const StationSide& one, const StationSide& other) {
    return std::abs(one.edge - other.edge) > extent_tolerance_m ||
           std::abs(one.inner - other.inner) > extent_tolerance_m ||
           std::abs(one.outer - other.outer) > extent_tolerance_m;
}

}  // namespace

// At the ends of the piece the first or last segment gives the direction, so a piece needs at
// least two points. The slack also guards the division against a length of 0.
Vec2 road_direction(const Axis& axis, size_t piece, double s) {
    constexpr double slack_m = 1e-9;
    const AxisPiece& span = axis.pieces[piece];
    if (s <= axis.s[span.first] + slack_m) return axis.direction_of(span.first);
    if (s >= axis.s[span.end - 1] - slack_m) return axis.direction_of(span.end - 2);
    const Vec2 along = axis.sample_in_piece(piece, s + 1).position - axis.sample_in_piece(piece, s - 1).position;
    return along / max_of(length(along), slack_m);
}

// Advances the context's counter on each call, before the free width is known, so a skipped
// station uses up a number as well.
Station station(StationContext& context, double s) {
    const Axis& axis = context.axis;
    const AxisSample sample = axis.sample_in_piece(context.piece, s);
    const auto [segment, t] = axis.segment_at(context.piece, s);
    const RoadPlace place{context.piece, s, sample.position};
    const Section section{axis, place, left_of(road_direction(axis, context.piece, s)), sample.width / 2,
                          level_at(axis, place)};
    // Surface classes belong to axis points, so the nearer end of the segment decides; exactly
    // halfway, the earlier one does.
    const size_t nearest_point = t > 0.5 ? segment + 1 : segment;
    const double fade = end_fade(axis, place);

    // The lift is 6 mm at a free end. Away from it, level 0 gets 20 mm and level 2 gets 14 mm.
    Station result{
        .s = s,
        .position = sample.position,
        .normal = section.normal,
        .z = sample.z,
        .half_width = section.half_width,
        .bank = mix(axis.bank[segment], axis.bank[segment + 1], t),
        .junction = gives_way_nearby(section, mix(axis.junction[segment], axis.junction[segment + 1], t)),
        .surface = nearest_point < context.classes.size() ? context.classes[nearest_point] : SurfaceClass::Unpaved,
        .lift = end_lift_m + fade * (main_extra_lift_m - lift_per_level_m * section.level),
        .colour_scale = road_colour_scale(++context.counter),
        .wear = road_wear(s),
        .shade = road_shade(s)};

    const std::optional<Extent> free = free_carriageway(section);
    if (!free) {
        result.skip = true;
        result.right = result.left = without_verge(0);
        return result;
    }
    const Extent kept = section.level >= road_level::giving_way ? trim_to_widening(section, *free) : *free;
    // What is missing from the lift to reach 16 mm: 2 mm at level 2 away from a free end, and 0
    // where the lift is already higher. Only a trimmed side takes it up.
    const double drop = max_of(trimmed_edge_lift_m - result.lift, 0) * fade;
    // The mirrored section counts offsets to the right, so the signed right limits change sign.
    result.right = side_of(section.mirrored(), -free->right, -kept.right, drop);
    result.left = side_of(section, free->left, kept.left, drop);
    return result;
}

// `from` is never appended, so the caller must have added it already. Only the two ends are
// compared: a change that comes and goes between them is not noticed. Starting at depth 0, an 8 m
// gap is split down to 0.25 m at the finest.
void refine_stations(StationContext& context, Station from, Station to, int depth, std::vector<Station>& out) {
    const bool changes = from.skip != to.skip || differ(from.right, to.right) || differ(from.left, to.left);
    if (!changes || depth >= max_refinement_depth) {
        out.push_back(to);
        return;
    }
    const Station middle = station(context, (from.s + to.s) / 2);
    // The nearer half goes first, which keeps `out` in order of distance.
    refine_stations(context, from, middle, depth + 1, out);
    refine_stations(context, middle, to, depth + 1, out);
}

}  // namespace marl::stage
