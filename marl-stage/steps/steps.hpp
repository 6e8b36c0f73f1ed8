/*
 * Declares the tasks that take a stage from its route to a written container. They share no state
 * but the records in their parameters, so a task may run once the records that it takes const are
 * filled. Axis and ground come first, then the placement in the host, then the trees, objects and
 * crowds, which are sorted into cells. clone_host_level joins them, and the tasks that take a
 * ClonedLevel follow it. Each returns a Result that the caller must look at, since a failed task
 * may leave its records half filled.
 */
#pragma once

// The tasks of a build, by the file that holds them; stage.cpp gives their order. Each takes, const, the records of
// the build that it reads, and, not const, those that it fills: the report, the container, or its step's records.

#include "marl-stage/stage_build.hpp"

namespace marl::stage::steps {

using iostore::ContainerWriter;

// ground.cpp
/// Leaves the terrain's last simplification running in `finish`.
[[nodiscard]] Result<> shape_ground(const StageInputs& inputs, Axis& axis, StageGround& ground, TerrainFinish& finish,
                                    StageReport& report);
/// Waits for that simplification and puts the terrain into `ground`.
[[nodiscard]] Result<> take_terrain(TerrainFinish& finish, StageGround& ground);
// Needs the placement from place_in_host. The tiles and their mesh names are parallel lists, and
// clone_host_level relies on that to pair them.
[[nodiscard]] Result<> cut_ground_tiles(const StageInputs& inputs, const StageGround& ground,
                                        const GamePlacement& placement, MainTiles& tiles, StageReport& report);
// Reads the terrain's grid, which shape_ground provides, and not the mesh that take_terrain adds.
// It replaces `rings` but appends to the report's list, so it should run once per report.
[[nodiscard]] Result<> raise_far_land(const StageInputs& inputs, const StageGround& ground,
                                      const GamePlacement& placement, std::vector<FarRing>& rings, StageReport& report);
// Returns while the photo is still being prepared. `inputs.route` and `axis` must outlive that
// work, and write_ground takes the preparation over.
[[nodiscard]] Result<> begin_ground_photo(const StageInputs& inputs, const Axis& axis, PhotoPreparation& preparation);

// textures.cpp
[[nodiscard]] Result<> write_ground(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                                    const GamePlacement& placement, const MainTiles& tiles,
                                    const std::vector<FarRing>& rings, PhotoPreparation& preparation,
                                    GroundAssets& ground_assets, ContainerWriter& writer);

// level.cpp
[[nodiscard]] Result<> place_in_host(const StageInputs& inputs, const StageGround& ground, HostSpace& host,
                                     StageFit& fit, GamePlacement& placement, StageReport& report);
// Depends on the ground and the placement but not on the crowd or the furniture. The clone needs
// the result, both for the collision and for the physical materials to import.
[[nodiscard]] Result<> make_colliders(const StageInputs& inputs, const StageGround& ground,
                                      const GamePlacement& placement, std::vector<MeshCollider>& colliders,
                                      StageReport& report);
// Run it after edit_objects and gather_crowds, since it sorts the furniture and the crowd as it
// finds them. Later changes to either would not reach the cells.
[[nodiscard]] Result<> sort_into_cells(const StageInputs& inputs, const GamePlacement& placement,
                                       const GroundCover& ground_cover, const StartFinishSetup& furniture,
                                       const CrowdPlan& crowd, StageCells& cells);
/// Everything that the stage puts into the host's own packages meets here.
[[nodiscard]] Result<> clone_host_level(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                                        const HostSpace& host, const StageFit& fit, const GamePlacement& placement,
                                        const std::vector<MeshCollider>& colliders, const Trees& trees,
                                        const MarkerMap& markers, const MainTiles& tiles,
                                        const std::vector<FarRing>& rings, const GroundAssets& ground_assets,
                                        const std::vector<TreeLine>& treelines, const StageCells& cells,
                                        ClonedLevel& level, StageReport& report, ContainerWriter& writer);
// Call it after clone_host_level and before measure_stage, draw_menu_images and write_pacenotes,
// which use the game cell and its sectors without testing them.
[[nodiscard]] Result<> check_level(const ClonedLevel& level);

// vegetation.cpp
[[nodiscard]] Result<> grow_trees(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement,
                                  Trees& trees, StageReport& report);
// Must precede place_start_finish and gather_crowds: both query the carriageway that this record
// holds.
[[nodiscard]] Result<> grow_ground_cover(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                                         GroundCover& ground_cover, StageReport& report);
// Takes the finished rings, so it follows raise_far_land. With an empty list of tree lines, the
// clone leaves that part of the level as it is.
[[nodiscard]] Result<> line_far_forests(const StageInputs& inputs, const Axis& axis, const StageGround& ground,
                                        const GamePlacement& placement, const std::vector<FarRing>& rings,
                                        std::vector<TreeLine>& treelines, StageReport& report);
// Belongs after the clone, as its ClonedLevel parameter shows, and must get the same cells that
// the clone registered in the level.
[[nodiscard]] Result<> write_ground_cover(const StageInputs& inputs, const GamePlacement& placement,
                                          const GroundCover& ground_cover, const StageCells& cells,
                                          const ClonedLevel& level, StageReport& report, ContainerWriter& writer);

// race.cpp
[[nodiscard]] Result<> place_start_finish(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement,
                                          const Trees& trees, const GroundCover& ground_cover, MarkerMap& markers,
                                          StartFinishSetup& furniture, StageReport& report);
// Changes two records in place: the furniture, and the trees, whose trunks receive the furniture's
// capsules. It must come before clone_host_level, which turns the trunks into colliders; any
// capsule added later would have no collision.
[[nodiscard]] Result<> edit_objects(const StageInputs& inputs, const Axis& axis, StartFinishSetup& furniture,
                                    Trees& trees, StageReport& report);
// Only plans; nothing is written until write_crowds. It reads the furniture's anchors and
// footprints, so it should follow edit_objects, or people would be planned around objects that
// have since changed.
[[nodiscard]] Result<> gather_crowds(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement,
                                     const Trees& trees, const GroundCover& ground_cover,
                                     const StartFinishSetup& furniture, CrowdPlan& crowd);
// Needs the template cell from the clone. The cells must be those given to clone_host_level, since
// the level refers to them by name.
[[nodiscard]] Result<> write_furniture(const StageInputs& inputs, const GamePlacement& placement,
                                       const StartFinishSetup& furniture, const StageCells& cells,
                                       const ClonedLevel& level, StageReport& report, ContainerWriter& writer);
// Unlike write_furniture it takes no ClonedLevel, because it reads its templates from the game.
// The cells must still be those that the clone registered.
[[nodiscard]] Result<> write_crowds(const StageInputs& inputs, const GamePlacement& placement, const CrowdPlan& crowd,
                                    const StageCells& cells, StageReport& report, ContainerWriter& writer);

// notes.cpp
[[nodiscard]] Result<> measure_stage(const Axis& axis, const ClonedLevel& level, StageReport& report);
// Writes the images to the container and keeps a record of them in the report.
[[nodiscard]] Result<> draw_menu_images(const StageInputs& inputs, const Axis& axis, const ClonedLevel& level,
                                        StageReport& report, ContainerWriter& writer);
// Keeps the notes themselves in the report and writes the timed calls to the container as a table.
[[nodiscard]] Result<> write_pacenotes(const StageInputs& inputs, const Axis& axis, const GamePlacement& placement,
                                       const ClonedLevel& level, StageReport& report, ContainerWriter& writer);

}  // namespace marl::stage::steps
