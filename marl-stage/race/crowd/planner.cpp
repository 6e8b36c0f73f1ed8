/*
 * Fills the road with spectator groups, measures the result and then posts the marshals.
 * `place_spectators` runs whole passes, each of which draws places and tries to lay a formation at
 * every one, until enough groups stand or the limits on density and passes are reached. A pass
 * works on its own copy of the roadside, so failed attempts leave no trace; the groups that are
 * kept are admitted to the original afterwards, before the marshals are posted. The seeds come
 * from the stage's id alone, so the same inputs give the same plan.
 */
#include "marl-stage/race/crowd/planner.hpp"

#include "marl-base/math.hpp"
#include "marl-iostore/names.hpp"
#include "marl-stage/race/crowd/marshals.hpp"
#include "marl-stage/race/crowd/measure.hpp"

namespace marl::stage {
namespace {

constexpr double groups_per_km = 18;  ///< close-ups aside
constexpr double enough_of_target = 0.92;
constexpr double highest_density = 2;
constexpr int most_passes = 10;

SplitMix64 seeded_with(std::string_view name) { return {iostore::package_id_from_name(name) ^ SplitMix64::increment}; }

/// Indexes in the wardrobe.
using Pool = std::vector<size_t>;

// Splits the wardrobe by kind but keeps its indexes, because `CrowdGroup::setup` refers to the
// whole wardrobe.
Pool wardrobe_pool(const Wardrobe& wardrobe, bool close_up) {
    Pool pool;
    for (size_t i = 0; i < wardrobe.size(); ++i) {
        if (wardrobe[i].is_close_up() == close_up) pool.push_back(i);
    }
    return pool;
}

/// Never the setup of the previous group, when there is a choice.
size_t draw_setup(const Pool& pool, std::span<const CrowdGroup> placed, SplitMix64& random) {
    // The pool must not be empty: the remainder would divide by zero. `fill_places` checks this
    // first.
    const size_t drawn = random.next_u64() % pool.size();
    const bool repeats = !placed.empty() && pool[drawn] == placed.back().setup;
    // A repeat moves on to the next setup, without a second draw: in a pool of 2, 5, 7, drawing 7
    // after 7 gives 2. A pool of one comes back to itself.
    return pool[repeats ? (drawn + 1) % pool.size() : drawn];
}

std::optional<CrowdGroup> place_on_either_side(const Roadside& roadside, const CrowdPlace& place,
                                               const WardrobeSetup& setup, SplitMix64& random) {
    if (auto group = draw_crowd_groups(roadside, place.station, place.side, setup.elements, random)) return group;
    const RoadSide other_side = opposite(place.side);
    // The place's own side was checked when it was drawn; the other side was not.
    if (fast_bend_runoff(roadside.site.axis, place.station, other_side)) return std::nullopt;
    return draw_crowd_groups(roadside, place.station, other_side, setup.elements, random);
}

struct Pass {
    std::vector<CrowdGroup> groups{};
    size_t normal_groups = 0;
    size_t empty_places = 0;
};

// Takes the roadside by value, so that groups admitted in one pass do not stand in the way of the
// next.
Pass fill_places(Roadside roadside, const Wardrobe& wardrobe, std::span<const CrowdPlace> places, SplitMix64& random) {
    const Pool normal = wardrobe_pool(wardrobe, false);
    const Pool close_up = wardrobe_pool(wardrobe, true);
    Pass pass;
    for (const CrowdPlace& place : places) {
        // Without close-up setups, a close-up place gets a normal one. Without normal setups,
        // ordinary places stay empty.
        const Pool& pool = place.close_up && !close_up.empty() ? close_up : normal;
        if (pool.empty()) continue;
        const size_t setup = draw_setup(pool, pass.groups, random);
        auto group = place_on_either_side(roadside, place, wardrobe[setup], random);
        if (!group) continue;
        group->setup = setup;
        roadside.admit(*group);
        pass.groups.push_back(*std::move(group));
        // Counted by the setup and not by the place, so a normal formation at a close-up place
        // counts towards the target.
        if (!wardrobe[setup].is_close_up()) ++pass.normal_groups;
    }
    // Includes the places skipped because their pool was empty.
    pass.empty_places = places.size() - pass.groups.size();
    return pass;
}

/// Difficult ground leaves places empty: each pass starts afresh and asks for more, in proportion to what was lost.
Pass place_spectators(const Roadside& roadside, const Wardrobe& wardrobe, const Anchors& anchors, SplitMix64 seed) {
    const Axis& axis = roadside.site.axis;
    const std::vector<double> junctions = junction_stations(axis);
    // 18 groups per km: a range of 10 km aims for 180, and a pass with 166 is enough. A negative
    // range gives a target of 0.
    const double target = max_of(crowd_range(axis, anchors).length(), 0) * groups_per_km / 1000;
    double density = 1;
    for (int number = 1;; ++number) {
        // Restarts from the same seed, so that passes differ by their density and not by where the
        // last one left the generator.
        SplitMix64 random = seed;
        const auto places = draw_crowd_places(axis, anchors, junctions, target * density, random);
        Pass pass = fill_places(roadside, wardrobe, places, random);
        const auto placed = static_cast<double>(pass.normal_groups);
        // With a target of one group or less, the density would never grow.
        const bool is_last = density >= highest_density || target <= 1 || number == most_passes;
        if (is_last || placed >= enough_of_target * target) return pass;
        // If 120 of 180 groups were placed at density 1, the next pass asks for 1.5 times the
        // target. The floor of 1 avoids a division by zero when nothing was placed.
        density = min_of(density * target / max_of(placed, 1), highest_density);
    }
}

}  // namespace

CrowdPlan plan_crowds(Result<Wardrobe> wardrobe, const SiteContext& site, const Anchors& anchors,
                      std::span<const FootprintBox> furniture, std::string_view stage_id) {
    if (!wardrobe) return {.note = format("garde-robe illisible : {}", wardrobe.error().text())};
    const FastBendMask fast_bends = fast_bend_mask(site.axis);
    Roadside roadside{site, fast_bends, {furniture.begin(), furniture.end()}};

    Pass pass = place_spectators(roadside, *wardrobe, anchors, seeded_with(stage_id));
    // The wardrobe is moved only now, after the passes have read it. The groups refer to setups by
    // index, so they stay valid.
    CrowdPlan plan{
        .wardrobe = *std::move(wardrobe), .groups = std::move(pass.groups), .empty_places = pass.empty_places};
    plan.stats = measure_crowd(site.axis, plan.groups, crowd_range(site.axis, anchors).length());

    // The passes admitted their groups to copies; this roadside still knows only the furniture.
    for (const CrowdGroup& group : plan.groups) roadside.admit(group);
    plan.marshals =
        post_marshals(std::move(roadside), anchors, plan.groups, seeded_with(format("{}/commissaires", stage_id)));
    return plan;
}

}  // namespace marl::stage
