#pragma once

// What the steps of a build hand on to each other. A task of steps.hpp names in its parameters the records that it
// reads (const) and those that it fills; the driver hands it those of the build under way.

#include <future>
#include <tuple>
#include <type_traits>

#include "marl-stage/packages/cell_template.hpp"
#include "marl-stage/race/cells/grid.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/terrain/ground_assets.hpp"
#include "marl-stage/terrain/stage_ground.hpp"
#include "marl-stage/vegetation/grass_index.hpp"
#include "marl-stage/vegetation/treelines.hpp"
#include "marl-stage/vegetation/trunks.hpp"

namespace marl::stage {

// arbres

struct Trees {
    MeshSet meshes{};
    std::vector<PlacedInstance> instances{};
    std::vector<TrunkCapsule> trunks{};  ///< of the trees, then of the furniture
};

struct GroundCover {
    MeshSet meshes{};
    GrassIndex carriageway{};  ///< what the plants, the furniture and the crowds keep off
    std::vector<PlacedInstance> instances{};
};

// sol

/// The terrain's last simplification, which goes on on a thread of its own through "hote", "arbres" and the far land:
/// none of them reads the terrain's mesh, and nothing writes the terrain's heights meanwhile. "tuiles" then takes the
/// mesh into `StageGround`.
struct TerrainFinish {
    TerrainDraft draft{};
    std::future<Result<LayerMesh>> mesh{};  ///< reads `draft` and the terrain's heights; waited for when dropped
};

// tuiles

struct MainTiles {
    std::vector<Tile> tiles{};
    std::vector<std::string> mesh_names{};  ///< package paths, one for each of `tiles`
    GameRect bounds{};                      ///< of the terrain, where the ground photo is laid
};

/// The ground photo, made on a thread of its own from the start of "tuiles": the terrain's last simplification, which
/// "tuiles" waits for, leaves cores idle, and the photo needs only the route and the axis. "textures" lays it.
struct PhotoPreparation {
    std::future<std::optional<GroundPhoto>> photo{};  ///< reads the route and the axis; waited for when dropped
};

/// "Far" or "Horizon"; null when the route has no such ring.
[[nodiscard]] const FarRing* find_ring(std::span<const FarRing> rings, std::string_view name);

// niveau

/// Where the stage's own cells go in the host's grid: decided before the level is cloned, which only writes them.
struct StageCells {
    HostGrid grid{};
    std::vector<VegetationCell> vegetation{};
    std::vector<VegetationCell> furniture{};
    CrowdCells crowd{};

    /// Kind by kind, in the order in which the level lists them.
    [[nodiscard]] std::vector<std::span<const VegetationCell>> lists() const {
        return {vegetation, furniture, crowd.in_grid};
    }
};

/// What the rewrite found in the host's packages as the clone went through them. A package that it did not meet
/// leaves its slot empty.
struct ClonedLevel {
    std::optional<CellTemplate> template_cell{};  ///< what the stage's cells are copies of
    std::optional<BakedDataSummary> physics{};
    std::optional<DecorSummary> decor{};
    std::optional<CellEditReport> game_cell{};
    std::optional<FoliageSummary> vegetation_model{};  ///< only with trees
};

/// The host level, and its pacenote table, under the stage's id.
[[nodiscard]] CloneSpec stage_clone_spec(std::string_view id);

/// A build under way: its inputs, and each record that a step fills, below the step's name. Each type is there once.
struct StageBuild {
    StageInputs inputs;
    iostore::ContainerWriter& writer;
    StageReport report{};  ///< printed afterwards; no step reads it

    // sol
    Axis axis{};
    StageGround ground{};            ///< the terrain's mesh filled in "tuiles"
    TerrainFinish terrain_finish{};  ///< after what it reads, so that it stops first

    // hote
    HostSpace host{};
    StageFit fit{};
    GamePlacement placement{};
    std::vector<MeshCollider> colliders{};

    // arbres
    Trees trees{};
    GroundCover ground_cover{};
    MarkerMap markers{};           ///< fitted once: the furniture and the game cell both follow it
    StartFinishSetup furniture{};  ///< with the anchors in force, wanted markers included
    CrowdPlan crowd{};

    // tuiles
    MainTiles tiles{};
    std::vector<FarRing> rings{};
    PhotoPreparation photo_preparation{};  ///< after what it reads, so that it stops first

    // textures
    GroundAssets ground_assets{};
    std::vector<TreeLine> treelines{};

    // niveau
    StageCells cells{};
    ClonedLevel level{};
};

/// Calls `task` with the records of `build` that its parameters name by their types.
template <class... Parts>
[[nodiscard]] Result<> run_task(StageBuild& build, Result<> (*task)(Parts...)) {
    auto parts = std::tie(build.inputs, build.writer, build.report, build.axis, build.ground, build.terrain_finish,
                          build.host, build.fit, build.placement, build.colliders, build.trees, build.ground_cover,
                          build.markers, build.furniture, build.crowd, build.tiles, build.rings,
                          build.photo_preparation, build.ground_assets, build.treelines, build.cells, build.level);
    return task(std::get<std::remove_cvref_t<Parts>&>(parts)...);
}

}  // namespace marl::stage
