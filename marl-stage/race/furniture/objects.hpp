#pragma once

// The furniture as the user knows it: objects with names, which the edit list adds, moves and removes.

#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/edits/stage_edits.hpp"
#include "marl-stage/race/furniture/setup.hpp"

namespace marl::stage {

struct StageObject {
    std::string_view kind;  ///< "portique", "cone"
    Vec3 position;
    double yaw_deg = 0;  ///< 0 to 360, counter-clockwise from east
};

/// The names of the objects that an edit may add, in the order of their kinds. A gantry is placed by the build only.
[[nodiscard]] std::vector<std::string_view> addable_objects();

/// Legs, covers and laptops are parts of another object, and are not listed.
[[nodiscard]] std::vector<StageObject> list_stage_objects(const StartFinishSetup& setup);

/// What the user adds only needs ground under it: it may stand on the road. An edit that cannot be made changes
/// nothing, and leaves a note in `tally`.
void apply_object_edits(std::span<const retouche::ObjectEdit> edits, StartFinishSetup& setup,
                        const GroundFunction& ground, EditTally& tally);

}  // namespace marl::stage
