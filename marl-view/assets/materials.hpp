#pragma once

#include <array>

#include "marl-view/assets/game_assets.hpp"

namespace marl::view {

/// Named values in the order they were met.
template <class Value>
struct ParameterList {
    std::vector<std::pair<std::string, Value>> entries;

    [[nodiscard]] std::optional<Value> find(std::string_view name) const {
        for (const auto& [entry_name, value] : entries) {
            if (entry_name == name) return value;
        }
        return std::nullopt;
    }

    /// The first value of a name stays.
    void add(std::string_view name, Value value) {
        if (!find(name)) entries.emplace_back(name, std::move(value));
    }
};

using LinearColour = std::array<double, 4>;  ///< R, G, B, A.

/// What a material instance sets, and what its parents set that it does not. A base material's defaults are not read.
struct MaterialParameters {
    std::string package;
    std::vector<std::string> chain{};  ///< `package`, then its parents.
    ParameterList<double> scalars{};
    ParameterList<LinearColour> vectors{};
    ParameterList<std::string> textures{};  ///< Object paths; empty for a parameter set to no texture.
    std::vector<std::string> notes{};       ///< Why the chain ends early.
};

/// Never fails: a problem ends the walk up the parents with a note. The record lives as long as `game`.
[[nodiscard]] const MaterialParameters& material_parameters(GameAssets& game, std::string_view path);

}  // namespace marl::view
