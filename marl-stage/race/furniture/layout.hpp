#pragma once

#include "marl-stage/race/furniture/setup.hpp"
#include "marl-stage/race/site.hpp"

namespace marl::stage {

/// Lays gantries, signs, barriers and tables around the anchors. What finds no room is left out, with a note.
[[nodiscard]] StartFinishSetup place_furniture(const SiteContext& site, const Anchors& anchors, MeshSet meshes);

}  // namespace marl::stage
