#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "brix-app/rendu/host_information.hpp"
#include "marl-stage/vegetation/trees.hpp"

// The trees and the ground cover that the stage build would place, by the build's own steps.

namespace brix::app {

struct PreviewPlacement {
    uint64_t preparation_ms = 0;
    uint64_t trees_ms = 0;
    uint64_t ground_cover_ms = 0;
    bool host_available = false;
    bool relief_edited = false;
    double yaw = 0;  ///< Of the stage in the game's level; 0 without the game.
    stage::TreePlacement trees{};
    /// Shared with the route's state when no edit removed any.
    std::shared_ptr<const std::vector<stage::PlacedInstance>> plants =
        std::make_shared<std::vector<stage::PlacedInstance>>();
    size_t plants_removed = 0;
};

/// A route as its folder has it, kept so that an edit need not read it again, with what only the relief can change.
struct PreviewRouteState {
    stage::Route route;
    std::optional<double> yaw{};
    std::shared_ptr<const std::vector<stage::PlacedInstance>> ground_cover{};
};

[[nodiscard]] Result<PreviewRouteState> read_preview_route(const Path& folder, std::optional<std::string>& text);

/// Edits never add up from one call to the next. `host` must be the same for all the calls on one state.
[[nodiscard]] PreviewPlacement place_preview_trees(PreviewRouteState& state, const std::optional<HostInformation>& host,
                                                   std::span<const retouche::Retouche> edits);

/// The positions of the tops that gave no tree, in their order.
[[nodiscard]] std::vector<Vec2> absent_tops(const stage::TreePlacement& trees);

}  // namespace brix::app
