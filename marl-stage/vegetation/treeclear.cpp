/*
 * Measures tree crowns and clears the road of those that reach into it. A mesh is first reduced to
 * a profile of reach by direction and height. For a placed tree, the bands level with a car are
 * folded into one radius per sector, and probes along those radii tell how deep the crown reaches
 * in. A tree that reaches in is turned, then stepped back, then dropped. Trees are handled in
 * parallel, and the list is compacted once all outcomes are known.
 */
#include "marl-stage/vegetation/treeclear.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-base/heading.hpp"
#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/placement.hpp"

namespace marl::stage {
namespace {

// Has to agree with `crown_bands`: 40 bands at 2 per metre cover the first 20 m above the pivot.
constexpr double bands_per_m = 2;
constexpr double sector_deg = 360.0 / crown_sectors;

// The space that a crown must leave free.
constexpr double below_road_m = 0.3;
constexpr double above_road_m = 4.5;
constexpr double beside_road_m = 0.5;

// The inner probes catch a crown that spans the road, whose tip may already be clear on the far
// side.
constexpr std::array probed_shares_of_radius{0.35, 0.7, 1.0};
// Must stay above `beside_road_m`, or probes in the strip beside the road would go unseen.
constexpr double probe_reach_m = 1.0;
/// Trees farther from the road than this many times the widest crown are not looked at.
constexpr double search_crowns = 1.5;

// Steps of 15 degrees.
constexpr int turns = 24;
constexpr int max_steps_back = 3;
constexpr double step_margin_m = 0.1;
constexpr size_t trees_per_batch = 256;

enum class Outcome : uint8_t { Untouched, Turned, Moved, Removed };

// Holds references and a span to the arguments of `clear_crowns`, so it must not outlive that
// call. It is shared by the threads and only read.
struct Clearing {
    const Axis& axis;
    const GroundFunction& ground;
    std::span<const CrownProfile> profiles;
    double placement_yaw;
    double search_radius;
};

double widest_crown(std::span<const CrownProfile> profiles) {
    double widest = 0;
    for (const CrownProfile& profile : profiles) {
        for (const double radius : profile) widest = max_of(widest, radius);
    }
    return widest;
}

/// Gives the tree the yaw that reaches least into the road, and returns that reach.
double turn_away(const Clearing& clearing, const CrownRadii& radii, PlacedInstance& tree) {
    // Turn 0 is the present yaw, and the strict comparison below keeps it when no other yaw does
    // better.
    double least = infinity;
    double best_yaw = tree.yaw;
    for (int turn = 0; turn < turns; ++turn) {
        const double yaw = tree.yaw + turn * 2 * pi / turns;
        const double intrusion = crown_intrusion(clearing.axis, clearing.placement_yaw, radii, tree.xy(), yaw);
        if (intrusion < least) {
            least = intrusion;
            best_yaw = yaw;
        }
    }
    tree.yaw = rem_euclid(best_yaw, 2 * pi);
    return least;
}

/// The road that a crown reaches into, and the part of the crown that is at the height of a car there.
struct Overhang {
    AxisHit road;
    CrownRadii radii;
};

// Empty when the axis is out of search range or the crown is clear as it stands. `clear_crown`
// uses it both to detect and, at the end, to verify.
std::optional<Overhang> find_overhang(const Clearing& clearing, const PlacedInstance& tree) {
    const auto road = clearing.axis.closest(tree.x, tree.y, clearing.search_radius);
    if (!road) return std::nullopt;
    const CrownRadii radii = crown_at_car_height(tree, clearing.profiles[tree.mesh], *road);
    if (crown_intrusion(clearing.axis, clearing.placement_yaw, radii, tree.xy(), tree.yaw) <= 0) return std::nullopt;
    return Overhang{*road, radii};
}

// The radii found at the start serve for all turns and steps, although the road's height relative
// to the tree may change as it moves. That is why the last line measures afresh with the new base.
Outcome clear_crown(const Clearing& clearing, PlacedInstance& tree) {
    const auto overhang = find_overhang(clearing, tree);
    if (!overhang) return Outcome::Untouched;
    const auto& [road, radii] = *overhang;

    double intrusion = turn_away(clearing, radii, tree);
    if (intrusion <= 0) return Outcome::Turned;

    const Vec2 from_road = tree.xy() - clearing.axis.position_on(road.segment, road.t);
    // The floor avoids a division by zero for a tree right on the axis. Its direction is then
    // zero, the steps leave it in place, and it is removed.
    const Vec2 away = from_road / max_of(hypot(from_road), 1e-9);
    for (int step = 0; step < max_steps_back && intrusion > 0; ++step) {
        // Goes as far as the crown still reaches in, plus the margin: 0.8 m of intrusion moves the
        // tree 0.9 m. Turning again afterwards may find a better yaw at the new spot.
        tree.x += away.x * (intrusion + step_margin_m);
        tree.y += away.y * (intrusion + step_margin_m);
        intrusion = turn_away(clearing, radii, tree);
    }
    if (intrusion > 0) return Outcome::Removed;

    const auto base = clearing.ground(tree.x, tree.y);
    // Without ground under the new position the tree cannot stand there.
    if (!base || !std::isfinite(*base)) return Outcome::Removed;
    tree.z = *base;
    // Lower or higher on a slope, other branches come level with the road.
    return find_overhang(clearing, tree) ? Outcome::Removed : Outcome::Moved;
}

}  // namespace

// Keeps the farthest vertex of each sector and band. A vertex 300 cm out along X and 250 cm up
// falls in sector 0, band 5, with a reach of 3 m. Cells without vertices stay 0.
CrownProfile measure_crown(std::span<const Vec3f> positions) {
    CrownProfile profile{};
    for (const Vec3f position : positions) {
        const Vec3 vertex = widen(position);
        const double band = vertex.z / cm_per_m * bands_per_m;
        // Written as a negation so that NaN is skipped too, before the conversion to an index.
        if (!(band >= 0 && band < crown_bands)) continue;
        const double bearing = rem_euclid(heading_of(vertex.xy()), 2 * pi);
        // Rounding can lift a bearing just short of a full turn to sector 36, hence the bound.
        const size_t sector = std::min(to_int<size_t>(bearing / (2 * pi) * crown_sectors), crown_sectors - 1);
        double& reach = profile[sector * crown_bands + to_int<size_t>(band)];
        reach = max_of(reach, hypot(vertex.xy()) / cm_per_m);
    }
    return profile;
}

CrownRadii crown_at_car_height(const PlacedInstance& tree, const CrownProfile& profile, const AxisHit& road) {
    const double half_width = road.width / 2;
    // Height of the road surface over the tree's base, at the road's edge when the tree stands
    // beyond it, so that banking counts.
    const double road_above_base = road.z + clamp(road.offset, -half_width, half_width) * road.bank - tree.z;
    const auto band_at = [&](double above_road) {
        // Divides by the scale because the profile is in metres of the unscaled mesh. With the
        // road 1 m above the base and scale 1, the bands run from 1 to 11.
        return std::floor((road_above_base + above_road) / tree.scale * bands_per_m);
    };
    const size_t first = to_int<size_t>(band_at(-below_road_m));
    // One past the top band, so that the band holding the upper limit is included.
    const size_t end = std::min(to_int<size_t>(band_at(above_road_m) + 1), crown_bands);

    CrownRadii radii{};
    for (size_t sector = 0; sector < crown_sectors; ++sector) {
        for (size_t band = first; band < end; ++band) {
            radii[sector] = max_of(radii[sector], tree.scale * profile[sector * crown_bands + band]);
        }
    }
    return radii;
}

// Returns the lowest double when no probe comes near the road, which callers read as clear.
double crown_intrusion(const Axis& axis, double placement_yaw, const CrownRadii& radii, Vec2 position, double yaw) {
    double deepest = std::numeric_limits<double>::lowest();
    for (size_t sector = 0; sector < crown_sectors; ++sector) {
        if (!(radii[sector] > 0)) continue;
        // Aims at the middle of the sector: sector 0 points 5 degrees past the yaw.
        const double bearing = yaw + to_radians((static_cast<double>(sector) + 0.5) * sector_deg) - placement_yaw;
        // Sine first: the game's frame is the mirror of the stage's.
        const Vec2 outward{std::sin(bearing), std::cos(bearing)};
        for (const double share : probed_shares_of_radius) {
            const Vec2 probe = position + outward * (share * radii[sector]);
            if (const auto road = axis.closest(probe.x, probe.y, axis.max_width / 2 + probe_reach_m)) {
                // On a road 8 m wide, a probe 3 m from the axis is 1.5 m too deep.
                deepest = max_of(deepest, road->width / 2 + beside_road_m - road->distance);
            }
        }
    }
    return deepest;
}

CrownClearance clear_crowns(std::vector<PlacedInstance>& trees, const Axis& axis, const GroundFunction& ground,
                            std::span<const CrownProfile> profiles, double placement_yaw) {
    // With a road up to 10 m wide and a widest crown of 6 m, the search goes out to 14 m.
    const Clearing clearing{axis, ground, profiles, placement_yaw,
                            axis.max_width / 2 + search_crowns * widest_crown(profiles)};
    std::vector<Outcome> outcomes(trees.size());
    parallel_batches(trees.size(), trees_per_batch, [&](size_t begin, size_t end) {
        // Each index is written by one batch alone, so no lock is needed. Removal waits, since it
        // would shift trees under other threads.
        for (size_t i = begin; i < end; ++i) outcomes[i] = clear_crown(clearing, trees[i]);
    });

    CrownClearance counts;
    size_t kept = 0;
    for (size_t i = 0; i < trees.size(); ++i) {
        if (outcomes[i] != Outcome::Untouched) ++counts.rotated;
        if (outcomes[i] == Outcome::Moved) ++counts.moved;
        // `kept` cannot overtake `i`, so no tree is overwritten before it is read.
        if (outcomes[i] != Outcome::Removed) trees[kept++] = trees[i];
    }
    counts.removed = trees.size() - kept;
    trees.resize(kept);
    return counts;
}

}  // namespace marl::stage
