/*
 * Plants one tree for each peak of a canopy height raster, along a road. The candidates found at
 * the peaks first go through the user's edits, then each is moved clear of the road and given a
 * ground height on several threads. One sequential pass then keeps the trunks apart and draws
 * species, mesh and yaw. Species chosen by the user replace the drawn ones, and the crowns are
 * cleared last. Draws hash a position with a salt instead of advancing a generator, so no draw
 * depends on the trees before it.
 */
#include "marl-stage/vegetation/trees.hpp"

#include <cmath>

#include "marl-base/grid_cell.hpp"
#include "marl-base/parallel.hpp"
#include "marl-retouche/summits.hpp"
#include "marl-stage/corridor/road_side.hpp"
#include "marl-stage/vegetation/cell_map.hpp"
#include "marl-stage/vegetation/draws.hpp"

namespace marl::stage {
namespace {

constexpr double road_clearance_m = 3.5;  // from the road's edge to a trunk
// Serves twice: as the distance from the axis below which a side means nothing, and as the slack
// when a pushed trunk is checked again.
constexpr double tolerance_m = 0.05;
constexpr double spacing_m = 1.5;
constexpr double sink_in_earthworks_m = 0.3;
constexpr double sink_in_terrain_m = 0.8;
constexpr size_t candidates_per_batch = 1024;

// Each kind of draw has a salt of its own, so that one position does not give the same number for
// its species, mesh and yaw.
constexpr uint64_t species_salt = 1;
constexpr uint64_t yaw_salt = 2;
constexpr uint64_t mesh_salt = 3;
constexpr uint64_t side_salt = 7;

/// Where a trunk stands clear of the road; nowhere when leaving one stretch brings it too near another.
std::optional<Vec2> push_off_road(const Axis& axis, Vec2 position) {
    // Roads differ in width, so the search reaches as far as the widest one needs, and the width
    // of the road found decides afterwards. With a `max_width` of 10 m it looks 8.5 m around,
    // while a road 6 m wide only claims 6.5 m from its axis.
    const auto road_near = [&](Vec2 point) {
        return axis.closest(point.x, point.y, axis.max_width / 2 + road_clearance_m);
    };
    const auto clear_distance = [](const AxisHit& road) { return road.width / 2 + road_clearance_m; };

    const auto road = road_near(position);
    if (!road || road->distance >= clear_distance(*road)) return position;

    const RoadSide drawn = tree_hash(position, side_salt) < 0.5 ? RoadSide::Left : RoadSide::Right;
    // Within 5 cm of the axis the sign of the offset is little more than rounding, so the hash
    // picks the side.
    const RoadSide side = std::abs(road->offset) > tolerance_m ? side_of(*road) : drawn;
    // Measured from the axis and not from the trunk, so the result stands exactly at the clear
    // distance, however deep in the road the candidate was.
    const Vec2 pushed = axis.position_on(road->segment, road->t) +
                        outward(axis.direction_of(road->segment), side) * clear_distance(*road);
    const auto other = road_near(pushed);
    // The trunk now stands at the very limit of the road it left, and rounding alone could put it
    // just inside; at 6.5 m, only what is nearer than 6.45 m is refused.
    if (other && other->distance < clear_distance(*other) - tolerance_m) return std::nullopt;
    return pushed;
}

std::optional<Vec3> find_site(const Axis& axis, const GroundFunction& ground, Vec2 wanted) {
    const auto position = push_off_road(axis, wanted);
    if (!position) return std::nullopt;
    // Asked at the pushed position, since the ground beside the road may differ from that under
    // the candidate.
    const auto z = ground(position->x, position->y);
    if (!z || !std::isfinite(*z)) return std::nullopt;
    return Vec3{position->x, position->y, *z};
}

// Class 0 when there is no raster or no cell for the point, so a species is drawn in any case.
uint8_t forest_class_at(const std::optional<ByteGrid>& forest, Vec2 position) {
    const auto cell = forest ? nearest_cell(*forest, position) : std::nullopt;
    return cell ? forest->cells[*cell] : uint8_t{0};
}

}  // namespace

std::vector<TreeCandidate> find_tree_tops(const FloatGrid& canopy) {
    std::vector<TreeCandidate> tops;
    for (const retouche::Summit& summit : retouche::find_summits(canopy)) {
        tops.push_back({{summit.x, summit.y}, summit.h});
    }
    return tops;
}

std::optional<double> tree_ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain, double x,
                                         double y) {
    // Earthworks win wherever they exist, and the raster only answers beyond them. A surface at
    // 100 m gives a base at 99.7 m on earthworks and 99.2 m on natural terrain.
    if (const auto earthworks = ground_height(axis, terrain, x, y)) return *earthworks - sink_in_earthworks_m;
    if (!terrain) return std::nullopt;
    const double natural = terrain->sample(x, y);
    if (!std::isfinite(natural)) return std::nullopt;
    return natural - sink_in_terrain_m;
}

GroundFunction bind_tree_ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain) {
    return [&axis, &terrain](double x, double y) { return tree_ground_height(axis, terrain, x, y); };
}

std::vector<PlacedInstance> plant_trees(std::span<const TreeCandidate> candidates, const Axis& axis,
                                        const TreeHeights& mesh_heights, const std::optional<ByteGrid>& forest,
                                        const GroundFunction& ground) {
    // Only the spacing depends on the order, so the costly part comes first, for all candidates at once.
    std::vector<std::optional<Vec3>> sites(candidates.size());
    parallel_batches(candidates.size(), candidates_per_batch, [&](size_t begin, size_t end) {
        // Each task writes only the elements of its own range in a vector that is already sized,
        // so no lock is needed.
        for (size_t i = begin; i < end; ++i) sites[i] = find_site(axis, ground, candidates[i].position);
    });

    std::vector<PlacedInstance> trees;
    SpacingGrid trunks(spacing_m);
    for (size_t i = 0; i < candidates.size(); ++i) {
        // Distances are taken after the push, which can bring together trunks that stood apart.
        // The earlier candidate stays, and a dropped one is not added to the grid, so it blocks
        // nobody.
        if (!sites[i] || trunks.is_too_close(sites[i]->xy())) continue;
        const Vec2 position = sites[i]->xy();
        trunks.add(position);

        const TreeSpecies species = draw_species(forest_class_at(forest, position), tree_hash(position, species_salt));
        const MeshChoice choice =
            draw_mesh(species, candidates[i].height, mesh_heights, tree_hash(position, mesh_salt));
        // `candidate` is an index into the input and not into the result, because skipped
        // candidates make the two drift apart.
        trees.push_back({.x = position.x,
                         .y = position.y,
                         .z = sites[i]->z,
                         .height = candidates[i].height,
                         .mesh = choice.mesh,
                         .scale = choice.scale,
                         .yaw = tree_hash(position, yaw_salt) * 2 * pi,
                         .candidate = i});
    }
    return trees;
}

void apply_forced_species(std::span<PlacedInstance> trees, std::span<const TreeCandidate> candidates,
                          const TreeHeights& mesh_heights) {
    for (PlacedInstance& tree : trees) {
        // Holds only while the candidates keep the order they had when the trees were planted.
        const auto essence = candidates[tree.candidate].essence;
        if (!essence) continue;
        const MeshChoice choice = mesh_for_essence(*essence, tree.height, mesh_heights);
        tree.mesh = choice.mesh;
        tree.scale = choice.scale;
    }
}

TreePlacement place_trees(const Route& route, const Axis& axis, const TreeHeights& mesh_heights,
                          std::span<const CrownProfile> crown_profiles, double placement_yaw,
                          std::span<const retouche::TreeEdit> edits) {
    TreePlacement trees;
    if (route.vegetation) trees.candidates = find_tree_tops(*route.vegetation);
    // Edits can reorder the candidates, so they come before planting, which records indexes into
    // the list. Without a raster the list starts empty and holds only what the edits add.
    trees.edits_without_effect = apply_tree_lists(trees.candidates, edits);

    const GroundFunction ground = bind_tree_ground_height(axis, route.terrain);
    trees.instances = plant_trees(trees.candidates, axis, mesh_heights, route.forest, ground);
    apply_forced_species(trees.instances, trees.candidates, mesh_heights);
    // Comes after the forced species, which change the mesh and scale that a crown depends on.
    trees.clearance = clear_crowns(trees.instances, axis, ground, crown_profiles, placement_yaw);
    return trees;
}

}  // namespace marl::stage
