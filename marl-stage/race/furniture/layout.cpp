/*
 * Lays out the furniture of a stage around its control, start, finish and stop anchors. Constant
 * tables give the signs and barriers as offsets from an anchor, and place_furniture goes through
 * the steps in a fixed order: gantries, race signs, barriers, the tent or table of the control,
 * the table of the stop, and last the signs that keep the public out. The steps share one Placing,
 * which carries the site, the setup being filled and the ground already taken. A piece without
 * room does not stop the ones after it.
 */
#include "marl-stage/race/furniture/layout.hpp"

#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-stage/race/furniture/gantry.hpp"

namespace marl::stage {
namespace {

using enum FurnitureKind;
using enum RoadSide;

constexpr FitRule level_ground = {.tolerance_m = 0.15};
constexpr FitRule rough_ground = {.tolerance_m = 0.3};
// For barriers, which may tilt with the ground along their length; the other two rules leave
// follows_slope unset.
constexpr FitRule sloping_ground = {.tolerance_m = 0.3, .follows_slope = true};

/// A time control nearer than this to the head of the road gets no furniture.
constexpr double least_control_m = 10;

constexpr double stop_gantry_offset_m = 4;
constexpr double stop_table_offset_m = 1.5;
constexpr double tent_lateral_m = 3.8;
constexpr double desk_lateral_m = 2.7;
constexpr double table_slide_m = 10;
constexpr double desk_ahead_of_tent_m = 0.6;
constexpr double road_search_m = 20;

struct Sign {
    // A pointer to a member lets the tables be constexpr: they name the anchor, and place_sign
    // reads its value from the setup of the stage at hand.
    double Anchors::*anchor;
    PieceWish wish;  ///< whose station counts from the anchor
};

// clang-format off
constexpr Sign race_signs[] = {
    //                   kind            station side   lateral angle slide
    {&Anchors::control, {PreControlSign,    4.0, Left,  2.8,     73,  2}},
    {&Anchors::start,   {StartSign,        -1.0, Left,  2.7,     76,  0}},
    {&Anchors::start,   {StartSign,        -1.0, Right, 2.6,     98,  0}},
    {&Anchors::start,   {Timer,             4.5, Left,  3.1,     68,  1.5}},
    {&Anchors::start,   {ZoneEndSign,      24.6, Left,  3.3,     78,  2}},
    {&Anchors::finish,  {PreFinishSign,  -100.5, Left,  3.1,     82,  2}},
    {&Anchors::finish,  {PreFinishSign,  -100.5, Right, 2.8,    100,  2}},
    {&Anchors::finish,  {FinishSign,       -1.0, Left,  2.8,     83,  0}},
    {&Anchors::finish,  {FinishSign,       -1.0, Right, 2.9,     97,  0}},
    {&Anchors::stop,    {StopSign,          2.2, Left,  2.9,     82,  0}},
    {&Anchors::stop,    {StopSign,          2.2, Right, 2.7,    102,  0}},
    {&Anchors::stop,    {Cone,            -50.0, Left,  2.9,     74,  3}},
    {&Anchors::stop,    {Cone,            -50.0, Right, 2.9,     92,  3}},
};

// A table of its own, because these signs are laid after the barriers and the tables.
constexpr Sign no_public_signs[] = {
    {&Anchors::start,   {NoPublicSign,     -8.5, Left,  3.6,    154,  10}},
    {&Anchors::start,   {NoPublicSign,     74.0, Right, 4.1,   -147,  10}},
    {&Anchors::finish,  {NoPublicSign,    -65.5, Left,  3.9,    147,  10}},
    {&Anchors::finish,  {NoPublicSign,     18.0, Right, 3.6,   -154,  10}},
    {&Anchors::stop,    {NoPublicSign,   -111.4, Left,  3.9,    154,  10}},
    {&Anchors::stop,    {NoPublicSign,    -71.3, Right, 4.4,   -156,  10}},
};
// clang-format on

/// One on each side of the road.
struct BarrierRun {
    double Anchors::*anchor;
    // From the anchor to the middle of the run, not to its first barrier.
    double offset_m;
    double lateral_m;
    size_t count;
    std::string_view label;
};

// The count is for one side of the road, so the start asks for eight barriers and the stop for
// six.
constexpr BarrierRun barrier_runs[] = {
    {&Anchors::start, -8.0, 3.2, 4, "du départ"},
    {&Anchors::stop, -7.5, 2.7, 3, "du stop"},
};

void place_sign(Placing& placing, const Sign& sign, std::string_view label) {
    PieceWish wish = sign.wish;
    // Works on a copy of the wish, as the table is constant. With the start at 120 m, the timer's
    // 4.5 becomes station 124.5.
    wish.station += placing.setup.anchors.*sign.anchor;
    if (const auto placed = place_piece(placing, wish, level_ground); !placed) {
        placing.setup.notes.push_back(format("{} : {}", label, placed.error()));
    }
}

struct FittedBarrier {
    PiecePose pose;
    FootprintBox box;
};

// Tries one barrier and records nothing. The search for the best line and the placing itself both
// go through here, so they judge a barrier by the same rule.
std::optional<FittedBarrier> fit_barrier(const Placing& placing, double station, RoadSide side, double lateral_m) {
    const AxisSample road = placing.site.axis.sample(station);
    const Vec2 position = beside(road, side, lateral_m);
    const double heading = heading_of(road.tangent);
    const FootprintBox box = placing.setup.footprint_of(Barrier, position, heading);
    const FitOutcome footing = fit_footprint(placing, box, sloping_ground);
    if (!footing) return std::nullopt;
    return FittedBarrier{footing->pose(position, heading), box};
}

/// A run stays in line: the nearest distance from the road at which the most of its barriers fit.
double best_barrier_line(const Placing& placing, const BarrierRun& run, double middle, RoadSide side) {
    const Axis& axis = placing.site.axis;
    const double half_depth = placing.setup.bounds_of(Barrier).box_extent.y / cm_per_m;
    double nearest = run.lateral_m;
    // The widest stretch of road along the run sets the line for all of it. If the road is 7 m
    // wide at one barrier, the 3.2 m asked for at the start gives way to 3.5 m plus half a
    // barrier's depth and the verge.
    for (const double station : barrier_chain(axis, side, run.count, middle, run.lateral_m)) {
        nearest = max_of(nearest, axis.sample(station).width / 2 + half_depth + furniture_verge_m);
    }
    // The stations are worked out again for each retreat, since the chain depends on the distance
    // from the road as well.
    const auto fits_at = [&](double retreat) {
        return std::ranges::count_if(
            barrier_chain(axis, side, run.count, middle, nearest + retreat),
            [&](double station) { return fit_barrier(placing, station, side, nearest + retreat).has_value(); });
    };
    // When several retreats fit the same number, std::ranges::max returns the first of them, so
    // the order of furniture_retreats_m decides. If nothing fits at any retreat, the first one is
    // used and place_barriers reports 0.
    return nearest + std::ranges::max(furniture_retreats_m, {}, fits_at);
}

void place_barriers(Placing& placing, const BarrierRun& run, RoadSide side) {
    const double middle = placing.setup.anchors.*run.anchor + run.offset_m;
    const double lateral = best_barrier_line(placing, run, middle, side);
    size_t placed = 0;
    for (const double station : barrier_chain(placing.site.axis, side, run.count, middle, lateral)) {
        if (const auto barrier = fit_barrier(placing, station, side, lateral)) {
            // The box is recorded before the next barrier is tried, so that later fits are given
            // it. A barrier that does not fit leaves a gap, and the run goes on.
            placing.occupied.push_back(barrier->box);
            placing.setup.add_barrier(barrier->pose);
            ++placed;
        }
    }
    if (placed < run.count) {
        placing.setup.notes.push_back(
            format("barrières {} : {} sur {} ({})", run.label, placed, run.count, side_word(side)));
    }
}

/// Whoever sits at the desk faces the road.
void add_laptop(StartFinishSetup& setup, const PiecePose& desk, RoadSide side) {
    setup.add_laptop_on(desk, side == Right ? desk.heading + pi : desk.heading);
}

void furnish_tent(Placing& placing, const PiecePose& tent, double station, RoadSide side, std::string_view label) {
    const Axis& axis = placing.site.axis;
    const auto hit = closest_on_main_road(axis, tent.position.xy(), road_search_m);
    // The wish allows the tent to slide along the road, so the nearest road point is looked up
    // from where the tent stands. The wished station serves only when the search finds nothing.
    const Vec2 to_road = axis.sample(hit ? hit->s : station).position - tent.position.xy();
    // The floor on the length avoids a division by zero should the tent stand exactly on the road
    // point; the desk then stays at the tent's own position.
    const Vec2 position = tent.position.xy() + to_road / max_of(length(to_road), 1e-6) * desk_ahead_of_tent_m;

    const auto footing =
        ground_fit(placing.site, placing.setup.footprint_of(Desk, position, tent.heading), level_ground);
    if (!footing) {
        placing.setup.notes.push_back(format("table {} : table sous la tente impossible ({})", label, footing.error()));
        return;
    }
    const PiecePose desk = footing->pose(position, tent.heading);
    placing.setup.add_piece(Desk, desk);
    add_laptop(placing.setup, desk, side);
}

// Tries the right side, then the left. It returns true once a tent stands, even if no desk could
// go under it, so the caller does not add a separate table in that case.
bool place_tent(Placing& placing, double station, std::string_view label) {
    for (const RoadSide side : {Right, Left}) {
        if (const auto tent =
                place_piece(placing, {Tent, station, side, tent_lateral_m, 0, table_slide_m}, rough_ground)) {
            furnish_tent(placing, *tent, station, side, label);
            return true;
        }
    }
    return false;
}

void place_table(Placing& placing, double station, std::string_view label) {
    for (const RoadSide side : {Right, Left}) {
        const auto desk = place_piece(placing, {Desk, station, side, desk_lateral_m, 0, table_slide_m}, level_ground);
        if (desk) return add_laptop(placing.setup, *desk, side);
        // A refusal on the right is passed over, since the left may still do. If both fail, the
        // note gives the reason for the left.
        if (side == Left) placing.setup.notes.push_back(format("table {} : {}", label, desk.error()));
    }
}

}  // namespace

StartFinishSetup place_furniture(const SiteContext& site, const Anchors& anchors, MeshSet meshes) {
    // The meshes go in first, because footprints and heights are read from their bounds during the
    // placing.
    StartFinishSetup setup{std::move(meshes), site.placement, anchors};
    Placing placing{site, setup};
    const bool has_control = anchors.control >= least_control_m;

    // The order of the steps matters: the boxes of gantry legs and barriers join placing.occupied,
    // and the fits that follow are given that list. Moving a step changes which piece has to give
    // way.
    place_gantry(placing, anchors.start, "du départ");
    place_gantry(placing, anchors.finish, "de l'arrivée");
    place_gantry(placing, anchors.stop + stop_gantry_offset_m, "du stop");

    for (const Sign& sign : race_signs) {
        if (sign.anchor == &Anchors::control && !has_control) continue;
        // The note is labelled with the last part of the mesh path, such as SM_RaceTimer.
        place_sign(placing, sign, after_last(furniture_meshes[row_of(sign.wish.kind)], '/'));
    }
    for (const BarrierRun& run : barrier_runs) {
        for (const RoadSide side : {Left, Right}) place_barriers(placing, run, side);
    }

    constexpr std::string_view control_label = "du contrôle horaire";
    // A table replaces the tent when neither side has room for one. The && also keeps place_tent
    // from running at all when the stage has no control.
    if (has_control && !place_tent(placing, anchors.control, control_label)) {
        place_table(placing, anchors.control, control_label);
    }
    place_table(placing, anchors.stop + stop_table_offset_m, "du stop");

    for (const Sign& sign : no_public_signs) place_sign(placing, sign, "pas de public");
    return setup;
}

}  // namespace marl::stage
