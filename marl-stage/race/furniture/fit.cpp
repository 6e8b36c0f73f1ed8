/*
 * Searches for a free spot near the wished one and settles a piece there. `place_piece` tries
 * positions in order of preference, and `fit_footprint` tests each against the pieces already
 * placed, then against trunks, carriageway and ground. The first that passes is recorded in
 * `Placing`, so the order in which pieces are placed decides who gets the room. `barrier_chain`
 * stands apart: it only works out stations for a row of barriers.
 */
#include "marl-stage/race/furniture/fit.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/text.hpp"

namespace marl::stage {
namespace {

constexpr double neighbour_clearance_m = 0.05;
constexpr double trunk_clearance_m = 0.5;
constexpr double carriageway_clearance_m = 0.15;
constexpr double steepest_tilt = 0.176;  ///< 10°
constexpr size_t most_reasons = 4;

constexpr double barrier_pitch_m = 2.25;
constexpr double barrier_search_step_m = 0.05;

bool reaches_into(const FootprintBox& box, const FootprintBox& other) {
    return std::ranges::any_of(box.samples(), [&](const FootprintSample& sample) {
        return other.contains(sample.position, neighbour_clearance_m);
    });
}

bool meets_trunk(const SiteContext& site, const FootprintBox& box) {
    // The radius must reach the corners of the box grown by the clearance. For half sizes of 2 and
    // 1 m they are 2.9 m away, and the search covers 4 m.
    return site.trunks.any_around(box.centre, box.half_along + box.half_across + 2 * trunk_clearance_m,
                                  [&](Vec2 trunk) { return box.contains(trunk, trunk_clearance_m); });
}

// Metres of rise per metre, taken between the middles of the two ends: 0.4 m over a 4 m box gives
// 0.1. Where an end has no ground the 0 does no harm, as `ground_fit` samples the same two points
// and refuses the box.
double slope_along(const SiteContext& site, const FootprintBox& box) {
    const auto back = site.ground_at(box.centre - box.axis * box.half_along);
    const auto front = site.ground_at(box.centre + box.axis * box.half_along);
    if (!back || !front || box.half_along == 0) return 0;
    return clamp((*front - *back) / (2 * box.half_along), -steepest_tilt, steepest_tilt);
}

/// 0, 1, -1, 2, -2…
std::vector<double> slides_within(double reach_m) {
    std::vector<double> slides = {0};
    // Only whole metres: a reach of 2.5 stops at 2 and -2, and one below 1 leaves just 0.
    for (double slide = 1; slide <= reach_m; ++slide) slides.insert(slides.end(), {slide, -slide});
    return slides;
}

}  // namespace

FitOutcome ground_fit(const SiteContext& site, const FootprintBox& box, FitRule rule) {
    if (meets_trunk(site, box)) return refuse("tronc");
    const double slope = rule.follows_slope ? slope_along(site, box) : 0;
    double lowest = infinity;
    double highest = -infinity;
    for (const FootprintSample& sample : box.samples()) {
        if (site.near_carriageway(sample.position, carriageway_clearance_m)) return refuse("chaussée");
        const auto z = site.ground_at(sample.position);
        if (!z) return refuse("hors du sol");
        // Takes the tilt out of each height, so that only what the piece cannot follow counts as
        // uneven. On a steady slope of 0.1, the ground 2 m ahead is 0.2 m higher and 0.2 is taken
        // off. Beyond the steepest tilt the rest remains: a slope of 0.3 leaves about 0.5 m over a
        // 4 m box.
        lowest = min_of(lowest, *z - sample.along * slope);
        highest = max_of(highest, *z - sample.along * slope);
    }
    if (highest - lowest > rule.tolerance_m) {
        return refuse("pente ({:.0f} cm sous l'objet)", (highest - lowest) * cm_per_m);
    }
    return Footing{lowest, slope};
}

FitOutcome fit_footprint(const Placing& placing, const FootprintBox& box, FitRule rule) {
    for (const FootprintBox& other : placing.occupied) {
        // Tested both ways, because a small box can lie between the sample points of a large one.
        if (reaches_into(box, other) || reaches_into(other, box)) return refuse("objet voisin");
    }
    return ground_fit(placing.site, box, rule);
}

Result<PiecePose, std::string> place_piece(Placing& placing, const PieceWish& wish, FitRule rule) {
    const double angle = to_radians(wish.angle_deg);
    const Vec3 extent = placing.setup.bounds_of(wish.kind).box_extent;
    // Half the room the turned piece takes across the road. Extents of 100 by 20 cm need 0.2 m
    // when it stands along the road and 1 m at 90°.
    const double half_width = (std::abs(std::sin(angle)) * extent.x + std::abs(std::cos(angle)) * extent.y) / cm_per_m;

    std::vector<std::string> reasons;
    for (const double slide : slides_within(wish.slide_m)) {
        if (!placing.site.is_along_road(wish.station + slide)) continue;
        const AxisSample road = placing.site.axis.sample(wish.station + slide);
        const double heading = heading_of(road.tangent) - angle;
        // The wish gives way to the verge: on a road 6 m wide, a piece with a half width of 0.2 m
        // stands at 3.5 m or more, even if 3 was asked for.
        const double nearest = max_of(wish.lateral_m, road.width / 2 + half_width + furniture_verge_m);
        // All retreats are tried before the next slide, so a piece would sooner stand farther from
        // the road than leave its station.
        for (const double retreat : furniture_retreats_m) {
            const Vec2 position = beside(road, wish.side, nearest + retreat);
            const FootprintBox box = placing.setup.footprint_of(wish.kind, position, heading);
            const FitOutcome footing = fit_footprint(placing, box, rule);
            if (footing) {
                const PiecePose pose = footing->pose(position, heading);
                // Nothing in `placing` changes before this point, so a refusal leaves it as it
                // was.
                placing.occupied.push_back(box);
                placing.setup.add_piece(wish.kind, pose);
                return pose;
            }
            // The same reason tends to come back at many positions; each text is listed once, up
            // to four.
            const bool is_new = std::ranges::find(reasons, footing.error()) == reasons.end();
            if (is_new && reasons.size() < most_reasons) reasons.push_back(footing.error());
        }
    }
    return refuse("pas de place à {:.0f} m ({} : {})", wish.station, side_word(wish.side), join(reasons, ", "));
}

std::vector<double> barrier_chain(const Axis& axis, RoadSide side, size_t count, double station, double lateral_m) {
    // In a bend, a barrier's length beside the road is more or less than that along the centre line.
    const auto point_at = [&](double offset) { return beside(axis.sample(station + offset), side, lateral_m); };
    std::vector<double> chain = {0};
    while (chain.size() < count) {
        const double last = chain.back();
        double next = last + barrier_pitch_m / 2;
        // Widens the gap until the straight distance between the two points reaches the pitch:
        // 2.275 m on a straight. With a centre line radius of 20 m and barriers 5 m inside it,
        // about 3 m is needed. The second condition ends the search where the points hardly move
        // apart.
        while (length(point_at(next) - point_at(last)) < barrier_pitch_m && next < last + 2 * barrier_pitch_m) {
            next += barrier_search_step_m;
        }
        chain.push_back(next);
    }
    // Offsets 0, 2.275 and 4.55 become 2.275 before the station, the station itself and 2.275
    // after it.
    const double middle = chain.back() / 2;
    for (double& offset : chain) offset = station + offset - middle;
    return chain;
}

std::string_view side_word(RoadSide side) { return side == RoadSide::Left ? "gauche" : "droite"; }

}  // namespace marl::stage
