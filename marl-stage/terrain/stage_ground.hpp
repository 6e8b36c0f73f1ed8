#pragma once

#include <optional>

#include "marl-stage/corridor/ground_grid.hpp"
#include "marl-stage/corridor/road_mesh.hpp"
#include "marl-stage/terrain/terrain.hpp"
#include "marl-stage/terrain/tiles.hpp"

namespace marl::stage {

inline constexpr double main_tile_size_cm = 20000;

/// Everything that the car drives on, in stage-local metres.
struct StageGround {
    GroundGrid grid;
    RoadMeshes road;
    TerrainMesh terrain;
};

/// The ground grid, the road and the terrain around them. Fails when the box is too large or the ground empty.
[[nodiscard]] Result<StageGround> build_stage_ground(const Axis& axis, const std::optional<FloatGrid>& terrain);

/// `build_stage_ground` but for the terrain's last pass: the terrain's mesh is left empty, and
/// `finish_terrain(ground.terrain.grid, terrain)` gives it.
struct StageGroundDraft {
    StageGround ground;
    TerrainDraft terrain;
};
[[nodiscard]] Result<StageGroundDraft> draft_stage_ground(const Axis& axis, const std::optional<FloatGrid>& terrain);

/// Turns the terrain's steep parts into rock, then cuts terrain, road and rock into tiles of 200 m.
[[nodiscard]] TileSet rock_and_tiles(const StageGround& ground, const GamePlacement& placement,
                                     const std::optional<FloatGrid>& vegetation, const std::optional<ByteGrid>& ortho);

}  // namespace marl::stage
