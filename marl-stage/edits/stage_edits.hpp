#pragma once

#include <span>
#include <string>
#include <vector>

#include "marl-retouche/apply.hpp"
#include "marl-stage/corridor/route.hpp"
#include "marl-stage/level/marker_map.hpp"

namespace marl::stage {

/// What is left of the user's edits once the route's rasters have taken theirs.
struct StageEdits {
    retouche::RetoucheOutcome outcome{};
    WantedMarkers wanted{};
};

/// What the build made of them.
struct EditTally {
    std::vector<std::string> objects_without_effect;
    size_t trees_without_effect = 0;
    size_t plants_removed = 0;
    size_t objects_added = 0;
    size_t objects_removed = 0;
};

/// Changes the route's rasters in place. Edits are positioned in degrees, so the route must have an origin.
[[nodiscard]] Result<StageEdits> apply_route_edits(Route& route, std::span<const retouche::Retouche> edits);

}  // namespace marl::stage
