#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "marl-stage/corridor/statistics.hpp"
#include "marl-stage/edits/stage_edits.hpp"
#include "marl-stage/level/decor.hpp"
#include "marl-stage/level/game_cell.hpp"
#include "marl-stage/level/host_placement.hpp"
#include "marl-stage/packages/clone.hpp"
#include "marl-stage/packages/menu_texture_paths.hpp"
#include "marl-stage/race/crowd/plan.hpp"
#include "marl-stage/race/furniture/objects.hpp"
#include "marl-stage/race/notes/pacenote.hpp"
#include "marl-stage/vegetation/foliage.hpp"
#include "marl-stage/vegetation/treeclear.hpp"

namespace marl::stage {

struct TileCounts {
    size_t tiles = 0;
    size_t vertices = 0;
};

struct RingSummary {
    std::string_view name;
    TileCounts counts;
};

/// What a build did, by the step that fills it. The optional summaries of the clone are all there after a success.
struct StageReport {
    // sol
    double ground_z_min = 0;
    double ground_z_max = 0;
    size_t ground_vertices = 0;
    size_t ground_triangles = 0;

    // hote
    StageFit fit;
    double flattened_top = 0;
    FacingCounts host_facing;
    FacingCounts our_facing;

    // arbres
    size_t tree_tops = 0;
    size_t trees_placed = 0;
    CrownClearance crown_clearance;
    size_t ground_cover = 0;
    Anchors default_anchors;
    std::vector<StageObject> base_objects;  ///< before the edits
    std::vector<StageObject> objects;
    EditTally edit_effects;

    // tuiles
    TileCounts main_tiles;
    std::vector<RingSummary> rings;

    // textures
    size_t treeline_planes = 0;

    // niveau
    std::vector<ClonedPackage> packages;
    std::optional<BakedDataSummary> physics;
    std::optional<DecorSummary> decor;
    std::optional<CellEditReport> game_cell;
    std::optional<FoliageSummary> vegetation_model;  ///< only with trees

    // vegetation
    size_t vegetation_cells = 0;
    FurnitureSummary start_finish;
    CrowdSummary crowd;

    // notes
    double timed_length = 0;  ///< metres, as the game measures them
    std::optional<StageStatistics> menu;
    std::optional<MenuTexturePaths> images;
    std::vector<Pacenote> pacenotes;  ///< by distance along the axis
};

}  // namespace marl::stage
