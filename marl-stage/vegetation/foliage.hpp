#pragma once

// Every instance ends up in a HierarchicalInstancedStaticMeshComponent, one for each mesh.

#include <span>
#include <vector>

#include "marl-base/json.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/vegetation/cluster_tree.hpp"
#include "marl-stage/vegetation/instance_data.hpp"
#include "marl-stage/vegetation/instances.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

/// Three exports of one package.
struct ComponentTriple {
    size_t component = 0;
    size_t root = 0;
    size_t actor = 0;
};

/// The components that hold the host level's own trees, in export order.
[[nodiscard]] std::vector<ComponentTriple> find_hism_components(const uasset::Asset& level);

struct FoliageSummary {
    std::vector<size_t> instances;  ///< By mesh.
    size_t components = 0;          ///< Offered, whether used or not.
    size_t nodes = 0;
};

/// The instances of one mesh, ready to be written. Empty when it has none.
struct ComponentContent {
    std::vector<InstanceTransform> transforms;
    std::vector<ClusterNode> nodes;
};

/// The instances of each mesh in the order of their cluster tree, around the middle of all of them, where the roots
/// go. It reads no package, so that it can be made on any thread.
struct Foliage {
    Vec3 centroid;
    std::vector<ComponentContent> contents;  ///< By mesh.
};

[[nodiscard]] Foliage arrange_foliage(const MeshSet& meshes, std::span<const PlacedInstance> instances,
                                      const GamePlacement& placement);

/// Puts the instances of the k-th mesh in place of those of the k-th component, and moves the roots to the middle of
/// all the instances. A component whose mesh has no instance is left alone. The package must import the meshes and the
/// materials that replace theirs.
[[nodiscard]] Result<FoliageSummary> write_hism_component(uasset::Asset& asset, const uasset::Schema& schema,
                                                          std::span<const ComponentTriple> components,
                                                          const MeshSet& meshes, const Foliage& foliage);

/// The same, arranging the instances first.
[[nodiscard]] Result<FoliageSummary> write_hism_component(uasset::Asset& asset, const uasset::Schema& schema,
                                                          std::span<const ComponentTriple> components,
                                                          const MeshSet& meshes,
                                                          std::span<const PlacedInstance> instances,
                                                          const GamePlacement& placement);

/// Drops from the properties of a host's component what would keep our instances from showing.
void show_new_instances(Json& properties);

}  // namespace marl::stage
