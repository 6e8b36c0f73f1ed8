#pragma once

// Instanced components as the game reads them, decoded without the code that writes them.

#include <vector>

#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/vegetation/instance_data.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::test {

struct ReadComponent {
    std::string path;
    Json properties;
    std::vector<stage::InstanceTransform> instances;  ///< In the world: the root's location is added.
    uint32_t kept_word = 0;
    std::vector<stage::ClusterNode> nodes;  ///< Their boxes are in the world too.
};

/// Every hierarchical component of a package that is not hidden.
[[nodiscard]] std::vector<ReadComponent> visible_components(const uasset::Asset& asset, const uasset::Schema& schema);

[[nodiscard]] stage::GameBox box_from_json(const Json& value);
[[nodiscard]] bool box_holds(const stage::GameBox& box, Vec3 point);

}  // namespace marl::test
