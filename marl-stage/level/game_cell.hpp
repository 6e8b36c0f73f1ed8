#pragma once

// The cell of the host level that holds the race: its splines, its markers and its respawn planes.

#include <optional>
#include <string>
#include <vector>

#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/level/marker_map.hpp"
#include "marl-stage/terrain/stage_ground.hpp"
#include "marl-uasset/asset/asset.hpp"

namespace marl::stage {

struct CellEditContext {
    const Axis& axis;
    const StageGround& ground;
    const GamePlacement& placement;
    GroundFunction ground_height;
    MarkerMap markers;          ///< fitted to the road by `fit_markers`, wanted markers included
    bool all_sections = false;  ///< for a stage without tiles, whose ground the cell must then show itself
};

/// Distances are metres along the main line.
struct CellEditReport {
    std::vector<double> sectors;         ///< ascending
    std::vector<std::string> notes;      ///< a line for each marker
    std::optional<std::string> refusal;  ///< of the wanted markers
    size_t polyline_points = 0;
    double centre_length = 0;  ///< of the centre spline, as the game measures it
    double timed_start = 0;
    double timed_end = 0;
    size_t planes_placed = 0;
    size_t planes_parked = 0;
    size_t mesh_vertices = 0;
    size_t mesh_triangles = 0;
};

struct EditedGameCell {
    Bytes bytes;
    CellEditReport report;
};

/// Puts the stage's road in place of the host's. Fails when less than 500 m would be timed.
[[nodiscard]] Result<EditedGameCell> edit_game_cell(const uasset::GameIndex& game, uasset::Schema& schema,
                                                    ByteView bytes, const CellEditContext& context);

}  // namespace marl::stage
