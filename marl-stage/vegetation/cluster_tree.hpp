#pragma once

// The tree of boxes by which the engine culls the instances of a component and picks their level of detail.

#include <cstdint>
#include <span>
#include <vector>

#include "marl-stage/corridor/box.hpp"

namespace marl::stage {

/// What a node knows of the instances under it.
struct ClusterExtent {
    GameBox box = empty_box;
    double min_scale = infinity;
    double max_scale = -infinity;
};

struct ClusterNode {
    int32_t first_instance = 0;  ///< Positions in `ClusterTree::order`, both included.
    int32_t last_instance = 0;
    int32_t first_child = -1;  ///< Positions in `ClusterTree::nodes`, both included; -1 for a leaf.
    int32_t last_child = -1;
    ClusterExtent extent{};
};

struct ClusterTree {
    std::vector<uint32_t> order;     ///< The instances, arranged so that those of a node follow one another.
    std::vector<ClusterNode> nodes;  ///< Breadth first, from the root.
};

/// Splits every node of more than `instances_per_leaf` instances into at most sixteen, by halving along the longest
/// side. `instances` must not be empty.
[[nodiscard]] ClusterTree build_cluster_tree(std::span<const ClusterExtent> instances, size_t instances_per_leaf);

}  // namespace marl::stage
