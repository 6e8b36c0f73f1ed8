/*
 * Carries positions along the host's road over to a road of another length, all in centimetres.
 * `MarkerMap::fit` lays out four markers by default, then takes the wanted ones if their spacing
 * holds. The map functions move other host distances along with that layout: by a plain shift near
 * either end, by proportion between the sectors. `timing_shortfall` judges the result, and
 * `shortest_timed_road_m` searches for the least road that passes it.
 */
#include "marl-stage/level/marker_map.hpp"

#include "marl-base/format.hpp"
#include "marl-base/math.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {
namespace {

/// The start trigger lies no farther than this share of the road.
constexpr double latest_start_share = 0.2;

// The stop keeps the host's distance to the end of the road, and what lies between the triggers is
// stretched. Take a host of 130,000 with target 9,000, triggers 10,000 and 110,000, and sectors
// from 14,000 to 105,000. A road of 230,000 puts the stop at 210,000 and the stretch at 2, hence
// control 9,000, start 18,000 and finish 200,000. On a road of 30,000 the trigger would be held to
// 6,000.
MarkerLayout default_layout(const HostMarkers& host, double length) {
    const double trigger = min_of(host.start_trigger, latest_start_share * length);
    const double stop = length - (host.host_length - host.end_trigger);
    const double stretch = (stop - trigger) / (host.end_trigger - host.start_trigger);
    return {
        .control = trigger + (host.start_target - host.start_trigger),
        .start = trigger + stretch * (host.first_sector - host.start_trigger),
        .finish = trigger + stretch * (host.last_sector - host.start_trigger),
        .stop = stop,
    };
}

/// A control or a stop that is not wished for follows the start or the finish.
MarkerLayout wished_layout(const MarkerLayout& usual, const WantedMarkers& wanted) {
    const auto wished_or = [](std::optional<double> metres, double otherwise) {
        return metres ? *metres * cm_per_m : otherwise;
    };
    // The start and the finish are settled first, because the other two fall back on them. With a
    // usual control at 9,000 and start at 18,000, a start wished at 300 m becomes 30,000 and
    // brings the control to 21,000.
    const double start = wished_or(wanted.start, usual.start);
    const double finish = wished_or(wanted.finish, usual.finish);
    return {
        .control = wished_or(wanted.control, start + (usual.control - usual.start)),
        .start = start,
        .finish = finish,
        .stop = wished_or(wanted.stop, finish + (usual.stop - usual.finish)),
    };
}

// All the limits are inclusive. A control or stop that merely followed its neighbour is checked
// like a wished one, so wishing for the start alone can be refused.
bool keeps_spacing(const MarkerLayout& layout, double length) {
    return layout.control >= MarkerMap::head_room && layout.start - layout.control >= min_marker_gap_cm &&
           layout.finish - layout.start >= min_timed_length_cm && layout.stop <= length - MarkerMap::tail_room &&
           layout.stop - layout.finish >= min_marker_gap_cm;
}

std::string refusal_text(const MarkerLayout& wished, double length) {
    return format(
        "repères voulus refusés (contrôle {:.0f} m, départ {:.0f} m, arrivée {:.0f} m, stop {:.0f} m sur {:.0f} m : il "
        "faut {:.0f} m du contrôle au départ et de l'arrivée au stop, {:.0f} m chronométrés, le stop à {:.0f} m de la "
        "fin)",
        wished.control / cm_per_m, wished.start / cm_per_m, wished.finish / cm_per_m, wished.stop / cm_per_m,
        length / cm_per_m, min_marker_gap_cm / cm_per_m, min_timed_length_cm / cm_per_m,
        MarkerMap::tail_room / cm_per_m);
}

// On a road shorter than both rooms together the limits cross, and the one at the tail wins
// because it is applied last.
double on_road(double distance, double length) {
    return min_of(length - MarkerMap::tail_room, max_of(MarkerMap::head_room, distance));
}

}  // namespace

// Wishes are taken or refused as a whole: one that breaks the spacing leaves the entire default
// layout in place, with the reason in `refusal`.
MarkerMap MarkerMap::fit(const HostMarkers& host, double length, const WantedMarkers& wanted) {
    MarkerMap map{.refusal = std::nullopt, .host = host, .layout = default_layout(host, length), .length = length};
    if (!wanted.any()) return map;
    const MarkerLayout wished = wished_layout(map.layout, wanted);
    if (keeps_spacing(wished, length)) {
        map.layout = wished;
    } else {
        map.refusal = refusal_text(wished, length);
    }
    return map;
}

// The host's start target lands on the control, and its surroundings keep their spacing
// unstretched. With the target at 9,000 and the control at 21,000, a marker at 10,000 goes to
// 22,000.
double MarkerMap::map_start(double host_distance) const {
    return on_road(host_distance - host.start_target + layout.control, length);
}

double MarkerMap::map_end(double host_distance) const {
    return on_road(host_distance - host.end_trigger + layout.stop, length);
}

// Timing runs from the shifted start trigger, not from `layout.start`, to the stop. Unlike
// `map_start`, this start is not held to the road.
TimedStretch MarkerMap::timed() const {
    return {.start = host.start_trigger - host.start_target + layout.control, .end = layout.stop};
}

std::optional<TimingShortfall> timing_shortfall(const MarkerMap& map) {
    const double timed_cm = map.timed().length();
    if (timed_cm >= min_timed_length_cm) return std::nullopt;
    // A start beyond the stop times nothing.
    return TimingShortfall{.timed = max_of(timed_cm, 0.0) / cm_per_m, .least = min_timed_length_cm / cm_per_m};
}

std::string to_string(const TimingShortfall& shortfall) {
    return format("route trop courte : {:.0f} m chronométrés, {:.0f} au moins", shortfall.timed, shortfall.least);
}

double shortest_timed_road_m(const HostMarkers& host) {
    // The timed length grows with the road's, so the least road is bracketed, then halved down to a centimetre.
    const auto is_timed = [&](double length) { return !timing_shortfall(MarkerMap::fit(host, length, {})); };
    constexpr double longest_cm = 1e10;
    double too_short = 0;
    double long_enough = min_timed_length_cm;
    while (!is_timed(long_enough)) {
        // Gives up once a road of 100,000 km still fails, as it would for a layout whose timed
        // length does not grow; without this the doubling would not end.
        if (!(long_enough < longest_cm)) return infinity;
        too_short = long_enough;
        long_enough *= 2;
    }
    // `long_enough` has passed the test at each step, so the length returned is one that was tried
    // and not an estimate.
    while (long_enough - too_short > 1) {
        const double middle = std::floor((too_short + long_enough) / 2);
        (is_timed(middle) ? long_enough : too_short) = middle;
    }
    return long_enough / cm_per_m;
}

double MarkerMap::map_between(double host_distance) const {
    const double span = host.last_sector - host.first_sector;
    // A host with one sector has no span to divide by, and its marker goes to the start. With
    // sectors from 14,000 to 105,000 and a layout from 18,000 to 200,000, the host's 59,500 is
    // halfway and goes to 109,000.
    const double share = std::abs(span) > same_place_cm ? (host_distance - host.first_sector) / span : 0;
    return on_road(mix(layout.start, layout.finish, share), length);
}

}  // namespace marl::stage
