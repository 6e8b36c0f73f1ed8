#pragma once

#include "marl-view/assets/game_assets.hpp"

namespace brix::app {

using namespace marl;

/// The file that describes a kit. A folder holds it only while its kit is complete.
inline constexpr std::string_view plant_kit_name = "plantes.json";

/// Writes the game's trees and ground plants in `folder`: a mesh file a model, their pictures, and last the document
/// that it returns. A model that cannot be converted is null in it; only a file that cannot be written is a failure.
[[nodiscard]] view::ViewResult<Json> write_plant_kit(view::GameAssets& game, const Path& folder);

}  // namespace brix::app
