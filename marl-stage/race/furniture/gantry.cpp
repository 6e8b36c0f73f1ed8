/*
 * Puts a gantry across the road: one beam, two legs and a collision capsule for each leg. Beams
 * are tried from the 6 m opening up to the 9 m one. One too narrow for the road and its verges is
 * skipped; for the others both legs must find their footing before anything is added to the setup.
 * The beam's height then follows from the road and the leg footings, and the feet from the beam.
 * If no beam will do, the setup gets a note and no pieces.
 */
#include "marl-stage/race/furniture/gantry.hpp"

#include "marl-base/math.hpp"

namespace marl::stage {
namespace {

using enum FurnitureKind;

// Measured to the centre of the leg, whose box reaches 0.49 m back towards the road. Under a 6 m
// beam the centre is 3.5 m out and the inner edge 3.01 m, just outside the opening.
constexpr double leg_beyond_opening_m = 0.5;
constexpr double leg_half_along_m = 0.49;
constexpr double leg_half_across_m = 0.25;
constexpr FitRule leg_rule = {.tolerance_m = 0.3};

// A beam's origin lies near the ground, well under its steel.
constexpr double beam_above_road_m = 0.3;
constexpr double beam_above_leg_m = 0.15;
/// A leg that stood lower than this under the beam's origin would not reach it.
constexpr double deepest_leg_m = 3.4;
constexpr double leg_top_above_beam_m = 3.0;
constexpr double leg_capsule_radius_cm = 40;

struct Leg {
    FootprintBox box;
    double ground_z = 0;
};

/// Left, then right.
using Legs = std::array<Leg, 2>;

double across_heading(const AxisSample& road) { return heading_of(road.tangent) - pi / 2; }

Result<Leg, std::string> fit_leg(const Placing& placing, const AxisSample& road, RoadSide side, FurnitureKind beam) {
    const FootprintBox box = {beside(road, side, gantry_opening_m(beam) / 2 + leg_beyond_opening_m),
                              direction_at(across_heading(road)), leg_half_along_m, leg_half_across_m};
    MARL_TRY(const Footing footing, fit_footprint(placing, box, leg_rule));
    return Leg{box, footing.z};
}

Result<Legs, std::string> fit_legs(const Placing& placing, const AxisSample& road, FurnitureKind beam) {
    MARL_TRY(const Leg left, fit_leg(placing, road, RoadSide::Left, beam));
    MARL_TRY(const Leg right, fit_leg(placing, road, RoadSide::Right, beam));
    return Legs{left, right};
}

void raise_gantry(Placing& placing, const AxisSample& road, FurnitureKind beam, const Legs& legs,
                  std::string_view label) {
    StartFinishSetup& setup = placing.setup;
    const double heading = across_heading(road);
    // The higher of two demands wins. With the road at 10 m and the legs at 9.8 m and 10.4 m, the
    // beam goes to 10.55 m, not 10.3 m.
    const double beam_z = max_of(placing.site.ground_at(road.position).value_or(road.z) + beam_above_road_m,
                                 max_of(legs[0].ground_z, legs[1].ground_z) + beam_above_leg_m);
    setup.add_piece(beam, {at_height(road.position, beam_z), heading});

    for (const Leg& leg : legs) {
        // The foot sinks a little into the ground unless that takes it out of the beam's reach.
        // With the beam at 10.3 m and the ground at 6.5 m it stops at 6.9 m, and the note reports
        // 40 cm.
        const Vec3 foot = at_height(leg.box.centre, max_of(leg.ground_z - furniture_sink_m, beam_z - deepest_leg_m));
        if (foot.z > leg.ground_z) {
            setup.notes.push_back(
                format("portique {} : jambe {:.0f} cm au-dessus du sol", label, (foot.z - leg.ground_z) * cm_per_m));
        }
        setup.add_piece(GantryLeg, {foot, heading});
        const double height_cm = (beam_z + leg_top_above_beam_m - foot.z) * cm_per_m;
        // The length leaves out the two round ends, hence two radii less: a foot 3.4 m under the
        // beam's origin gives 640 cm in all and 560 cm here.
        setup.add_capsule(foot, leg_capsule_radius_cm, max_of(height_cm - 2 * leg_capsule_radius_cm, 0));
        placing.occupied.push_back(leg.box);
    }
}

}  // namespace

void place_gantry(Placing& placing, double station, std::string_view label) {
    std::vector<std::string>& notes = placing.setup.notes;
    if (!placing.site.is_along_road(station)) {
        notes.push_back(format("portique {} : hors de la route ({:.0f} m)", label, station));
        return;
    }
    const AxisSample road = placing.site.axis.sample(station);
    std::string last_refusal;
    for (const FurnitureKind beam : {Gantry6m, Gantry7m, Gantry8m, Gantry9m}) {
        if (road.width / 2 + furniture_verge_m > gantry_opening_m(beam) / 2) continue;
        const auto legs = fit_legs(placing, road, beam);
        if (legs) return raise_gantry(placing, road, beam, *legs, label);
        last_refusal = format("ouverture {:.0f} m : {}", gantry_opening_m(beam), legs.error());
    }
    notes.push_back(
        format("portique {} : pas de place pour les jambes (route de {:.1f} m ; {})", label, road.width, last_refusal));
}

}  // namespace marl::stage
