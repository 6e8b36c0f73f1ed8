/*
 * Builds a tree of boxes over instances by reordering a list of their numbers. Each node covers a
 * consecutive run of that list, and splitting a node sorts only within its own run, so the runs of
 * its ancestors keep the same members. build_cluster_tree walks the nodes while it appends to
 * them, and split cuts a run into the children's runs.
 */
#include "marl-stage/vegetation/cluster_tree.hpp"

#include <algorithm>
#include <numeric>

namespace marl::stage {
namespace {

constexpr size_t max_children = 16;

/// Some consecutive entries of the order.
using Slice = std::span<uint32_t>;

void enclose(ClusterExtent& extent, const ClusterExtent& more) {
    enclose(extent.box, more.box);
    extent.min_scale = min_of(extent.min_scale, more.min_scale);
    extent.max_scale = max_of(extent.max_scale, more.max_scale);
}

/// The later axis on a tie.
size_t longest_axis(Slice slice, std::span<const Vec3> centres) {
    GameBox box = empty_box;
    for (const uint32_t instance : slice) enclose(box, centres[instance]);
    const Vec3 size = box.max - box.min;
    const size_t level_axis = total_less(size.y, size.x) ? 0 : 1;
    return total_less(size.z, size[level_axis]) ? level_axis : 2;
}

void sort_along(size_t axis, Slice slice, std::span<const Vec3> centres) {
    std::ranges::sort(slice, [&](uint32_t a, uint32_t b) {
        if (total_less(centres[a][axis], centres[b][axis])) return true;
        // Equal coordinates fall back on the instance number. The sort isn't stable, so without
        // this the order of ties would be left to the library.
        return a < b && !total_less(centres[b][axis], centres[a][axis]);
    });
}

std::vector<Slice> split(Slice whole, std::span<const Vec3> centres) {
    std::vector<Slice> parts{whole};
    // Cuts the largest part in two each time: 40 instances become 2 parts of 20, then 4 of 10, 8
    // of 5, and 16 of 2 or 3. With fewer parts than instances, the largest holds at least two, so
    // no half is empty.
    while (parts.size() < std::min(max_children, whole.size())) {
        const auto longest = std::ranges::max_element(parts, {}, &Slice::size);
        // A copy, because the entry is shortened below and the insertion may move the whole
        // vector.
        const Slice part = *longest;
        sort_along(longest_axis(part, centres), part, centres);
        *longest = part.first(part.size() / 2);
        parts.insert(longest + 1, part.subspan(part.size() / 2));
    }
    return parts;
}

Slice instances_of(ClusterTree& tree, const ClusterNode& node) {
    return {tree.order.data() + node.first_instance, tree.order.data() + node.last_instance + 1};
}

void append_node(ClusterTree& tree, Slice instances) {
    // Slices point into tree.order, so that vector must keep its size and storage while the tree
    // is built.
    const auto first = static_cast<int32_t>(instances.data() - tree.order.data());
    tree.nodes.push_back({first, first + static_cast<int32_t>(instances.size()) - 1});
}

}  // namespace

ClusterTree build_cluster_tree(std::span<const ClusterExtent> instances, size_t instances_per_leaf) {
    std::vector<Vec3> centres;
    for (const ClusterExtent& instance : instances) centres.push_back((instance.box.min + instance.box.max) / 2);

    ClusterTree tree{std::vector<uint32_t>(instances.size()), {}};
    std::iota(tree.order.begin(), tree.order.end(), 0U);
    append_node(tree, tree.order);
    // Children join the end of the list that is being walked, which makes its order breadth first.
    for (size_t node = 0; node < tree.nodes.size(); ++node) {
        // Nodes are reached by index each time, since append_node may reallocate the vector.
        const Slice covered = instances_of(tree, tree.nodes[node]);
        for (const uint32_t instance : covered) enclose(tree.nodes[node].extent, instances[instance]);
        // The floor of 1 ends the walk: with a limit of 0, a node of one instance would get itself
        // as a child without end.
        if (covered.size() <= std::max<size_t>(instances_per_leaf, 1)) continue;
        tree.nodes[node].first_child = static_cast<int32_t>(tree.nodes.size());
        for (const Slice part : split(covered, centres)) append_node(tree, part);
        tree.nodes[node].last_child = static_cast<int32_t>(tree.nodes.size()) - 1;
    }
    return tree;
}

}  // namespace marl::stage
