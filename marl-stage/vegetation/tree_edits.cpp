/*
 * Applies the user's tree edits to the list of candidates, in the order given, so that a later
 * edit sees what the earlier ones left. Each kind of edit has its own overload, chosen by
 * `std::visit`. Removing and moving first look up the tree nearest to a point, and an edit that
 * finds none is counted instead of stopping the run. The order of the candidates is not kept.
 */
#include "marl-retouche/shapes.hpp"
#include "marl-stage/vegetation/trees.hpp"

namespace marl::stage {
namespace {

using Candidates = std::vector<TreeCandidate>;

using retouche::pick_radius_m;

// The result points into the vector, so it must be used before anything is added or removed. Of
// two trees equally near, the first wins.
TreeCandidate* pick(Candidates& candidates, Vec2 point) {
    TreeCandidate* nearest = nullptr;
    double least = infinity;
    for (TreeCandidate& candidate : candidates) {
        const double distance = length(candidate.position - point);
        if (distance <= pick_radius_m && distance < least) {
            nearest = &candidate;
            least = distance;
        }
    }
    return nearest;
}

// Fills the gap with the last candidate, which avoids shifting the rest but changes their order.
// `removed` must be an element of `candidates`.
void swap_remove(Candidates& candidates, TreeCandidate& removed) {
    removed = candidates.back();
    candidates.pop_back();
}

// Each returns false when the edit names a tree that is not there.

bool apply_edit(Candidates& candidates, const retouche::TreeAdd& add) {
    candidates.push_back({add.position, add.hauteur, true, add.essence});
    return true;
}

bool apply_edit(Candidates& candidates, const retouche::TreeRemove& remove) {
    TreeCandidate* tree = pick(candidates, remove.position);
    if (!tree) return false;
    swap_remove(candidates, *tree);
    return true;
}

bool apply_edit(Candidates& candidates, const retouche::TreeMove& move) {
    TreeCandidate* tree = pick(candidates, move.from);
    if (!tree) return false;
    tree->position = move.to;
    // From here on a later clearing can remove the tree, as it does those the user added.
    tree->placed_by_user = true;
    return true;
}

/// The tops of the canopy are left alone: a clearing has already lowered the raster that they come from.
bool apply_edit(Candidates& candidates, const retouche::Clear& clear) {
    for (size_t i = 0; i < candidates.size();) {
        if (candidates[i].placed_by_user && retouche::polygon_contains(clear.polygon, candidates[i].position)) {
            // The index stays put, because the former last candidate now sits here and has yet to
            // be tested.
            swap_remove(candidates, candidates[i]);
        } else {
            ++i;
        }
    }
    // A clearing names no tree, so one that removes nothing still counts as having had effect.
    return true;
}

}  // namespace

size_t apply_tree_lists(Candidates& candidates, std::span<const retouche::TreeEdit> edits) {
    size_t without_effect = 0;
    for (const retouche::TreeEdit& edit : edits) {
        if (!std::visit([&](const auto& kind) { return apply_edit(candidates, kind); }, edit)) ++without_effect;
    }
    return without_effect;
}

}  // namespace marl::stage
