#pragma once

// The tasks of a build, by the file that holds them. stage.cpp gives their order.

#include "marl-stage/stage_build.hpp"

namespace marl::stage::steps {

// ground.cpp
[[nodiscard]] Result<> shape_ground(StageBuild& build);
[[nodiscard]] Result<> cut_ground_tiles(StageBuild& build);
[[nodiscard]] Result<> raise_far_land(StageBuild& build);

// textures.cpp
[[nodiscard]] Result<> write_ground(StageBuild& build);

// level.cpp
[[nodiscard]] Result<> place_in_host(StageBuild& build);
[[nodiscard]] Result<> make_colliders(StageBuild& build);
[[nodiscard]] Result<> clone_host_level(StageBuild& build);
[[nodiscard]] Result<> check_level(StageBuild& build);

// vegetation.cpp
[[nodiscard]] Result<> grow_trees(StageBuild& build);
[[nodiscard]] Result<> grow_ground_cover(StageBuild& build);
[[nodiscard]] Result<> line_far_forests(StageBuild& build);
[[nodiscard]] Result<> write_ground_cover(StageBuild& build);

// race.cpp
[[nodiscard]] Result<> place_start_finish(StageBuild& build);
[[nodiscard]] Result<> edit_objects(StageBuild& build);
[[nodiscard]] Result<> gather_crowds(StageBuild& build);
[[nodiscard]] Result<> write_furniture(StageBuild& build);
[[nodiscard]] Result<> write_crowds(StageBuild& build);

// notes.cpp
[[nodiscard]] Result<> measure_stage(StageBuild& build);
[[nodiscard]] Result<> draw_menu_images(StageBuild& build);
[[nodiscard]] Result<> write_pacenotes(StageBuild& build);

}  // namespace marl::stage::steps
