#pragma once

#include "marl-stage/vegetation/ground_cover_meshes.hpp"
#include "marl-stage/vegetation/species.hpp"

namespace brix::app {

inline constexpr size_t tree_model_count = marl::stage::TREE_MESHES.size();

/// The meshes that the preview draws, as the page numbers them: the trees, then the ground cover.
inline constexpr auto plant_model_paths = [] {
    std::array<std::string_view, tree_model_count + marl::stage::GROUND_COVER_MESHES.size()> paths;
    size_t next = 0;
    for (const auto& mesh : marl::stage::TREE_MESHES) paths[next++] = mesh.path;
    for (const auto& mesh : marl::stage::GROUND_COVER_MESHES) paths[next++] = mesh.path;
    return paths;
}();

}  // namespace brix::app
