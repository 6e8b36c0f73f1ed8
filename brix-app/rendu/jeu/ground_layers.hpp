#pragma once

// The game's road and terrain textures, as the seven pictures with which the page dresses the ground.

#include "marl-view/assets/game_assets.hpp"

namespace brix::app {

using namespace marl;

/// Each object is keyed by layer, in the order in which the layers were handled.
struct GroundLayers {
    Json sources = Json::object();  ///< The texture of each layer that has a picture.
    Json means = Json::object();
    Json tints = Json::object();
    Json sizes = Json::object();
    std::vector<std::string> errors;
};

[[nodiscard]] bool is_ground_layer(std::string_view name);

/// Writes "{layer}.jpg" in `folder` for every layer that the game has a texture for.
[[nodiscard]] GroundLayers write_ground_layers(view::GameAssets& game, const Path& folder);

}  // namespace brix::app
