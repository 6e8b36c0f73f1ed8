#pragma once

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/packages/menu_texture_paths.hpp"
#include "marl-stage/terrain/package_template.hpp"

namespace marl::stage {

/// Draws the pictures that the game's menus show for a stage, adds them to the container and returns their object
/// paths. `splits` are distances along the main line, from the start to the finish.
[[nodiscard]] Result<MenuTexturePaths> write_menu_images(const TemplateSource& source, std::string_view id,
                                                         const Axis& axis, std::span<const double> splits,
                                                         iostore::ContainerWriter& writer);

}  // namespace marl::stage
