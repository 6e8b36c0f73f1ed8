#pragma once

// The textures that the game's menus show for a stage: the route map, the stage map and the elevation profile, always
// in this order.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "marl-iostore/container_writer.hpp"

namespace marl::stage {

struct Axis;
struct TemplateSource;

using MenuTextures = std::array<std::string, 3>;

/// "/Game/BRIX/Stages/Col/UI/T_ColMap"…
[[nodiscard]] MenuTextures menu_texture_packages(std::string_view id);
/// The object paths: "/Game/BRIX/Stages/Col/UI/T_ColMap.T_ColMap"…
[[nodiscard]] MenuTextures menu_texture_paths(std::string_view id);

/// Draws the three, adds them to the container and returns their object paths. `splits` are distances along the main
/// line, from the start to the finish.
[[nodiscard]] Result<MenuTextures> write_menu_images(const TemplateSource& source, std::string_view id,
                                                     const Axis& axis, std::span<const double> splits,
                                                     iostore::ContainerWriter& writer);

}  // namespace marl::stage
