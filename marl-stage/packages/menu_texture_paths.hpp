#pragma once

// Where a stage's three menu pictures are: the map, the map of its variant, and the elevation profile, in that order.

#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"

namespace marl::stage {

using MenuTexturePaths = std::array<std::string, 3>;

[[nodiscard]] inline MenuTexturePaths menu_texture_packages(std::string_view id) {
    const auto package = [&](std::string_view suffix) { return format("{0}/{1}/UI/T_{1}{2}", stage_root, id, suffix); };
    return {package("Map"), package("MapVariant"), package("Elevation")};
}

/// The object paths of the textures in those packages.
[[nodiscard]] inline MenuTexturePaths menu_texture_paths(std::string_view id) {
    MenuTexturePaths paths = menu_texture_packages(id);
    for (std::string& path : paths) path = principal_object_path(path);
    return paths;
}

}  // namespace marl::stage
