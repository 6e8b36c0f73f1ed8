#pragma once

// One tree for each top of the canopy raster. `place_trees` is the whole chain; its steps are public for the preview.
// They share no state, spread their own work over the processors, and give the same trees for any number of them.

#include <optional>
#include <span>
#include <vector>

#include "marl-retouche/apply.hpp"
#include "marl-stage/vegetation/species.hpp"
#include "marl-stage/vegetation/treeclear.hpp"

namespace marl::stage {

/// A tree before it is placed, in stage-local metres.
struct TreeCandidate {
    Vec2 position;
    double height = 0;
    bool placed_by_user = false;  ///< Added or moved by an edit.
    std::optional<retouche::Essence> essence{};
};

/// In scan order.
[[nodiscard]] std::vector<TreeCandidate> find_tree_tops(const FloatGrid& canopy);

/// Applies the edits in order, and returns how many removals and moves found no tree. The last candidate takes the
/// place of a removed one.
size_t apply_tree_lists(std::vector<TreeCandidate>& candidates, std::span<const retouche::TreeEdit> edits);

/// The base of a tree at (x, y): a little under the earthworks, and deeper under the coarser terrain beyond.
[[nodiscard]] std::optional<double> tree_ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain,
                                                       double x, double y);
/// The same as a function of the point alone. Both arguments must outlive it.
[[nodiscard]] GroundFunction bind_tree_ground_height(const Axis& axis, const std::optional<FloatGrid>& terrain);

/// Pushes the candidates off the road, drops those that lack ground or stand too close to an earlier one, and draws a
/// mesh for the others. `ground` is asked once for each candidate that survives the push, from several threads.
[[nodiscard]] std::vector<PlacedInstance> plant_trees(std::span<const TreeCandidate> candidates, const Axis& axis,
                                                      const TreeHeights& mesh_heights,
                                                      const std::optional<ByteGrid>& forest,
                                                      const GroundFunction& ground);

/// Gives the trees that `plant_trees` made of `candidates` the essence that the user chose for them, if any.
void apply_forced_species(std::span<PlacedInstance> trees, std::span<const TreeCandidate> candidates,
                          const TreeHeights& mesh_heights);

struct TreePlacement {
    std::vector<PlacedInstance> instances;  ///< In the order of their candidates.
    std::vector<TreeCandidate> candidates;  ///< After the edits.
    CrownClearance clearance;
    size_t edits_without_effect = 0;
};

/// `crown_profiles` has one entry for each of `TREE_MESHES`. A raster that the route lacks only makes for fewer trees.
[[nodiscard]] TreePlacement place_trees(const Route& route, const Axis& axis, const TreeHeights& mesh_heights,
                                        std::span<const CrownProfile> crown_profiles, double placement_yaw,
                                        std::span<const retouche::TreeEdit> edits);

}  // namespace marl::stage
