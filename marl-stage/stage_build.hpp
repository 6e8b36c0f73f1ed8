#pragma once

#include "marl-stage/packages/cell_template.hpp"
#include "marl-stage/race/cells/grid.hpp"
#include "marl-stage/stage.hpp"
#include "marl-stage/terrain/ground_assets.hpp"
#include "marl-stage/vegetation/grass_index.hpp"
#include "marl-stage/vegetation/treelines.hpp"
#include "marl-stage/vegetation/trunks.hpp"

namespace marl::stage {

/// A build under way. Each step reads what the earlier ones left here and adds its own, below its name.
struct StageBuild : StageInputs {
    iostore::ContainerWriter& writer;
    StageReport report{};

    // sol
    Axis axis{};
    StageGround ground{};

    // hote
    HostSpace host{};
    GamePlacement placement{};
    std::vector<MeshCollider> colliders{};

    // arbres
    MeshSet tree_meshes{};
    std::vector<PlacedInstance> trees{};
    std::vector<TrunkCapsule> trunks{};
    MeshSet ground_cover_meshes{};
    GrassIndex carriageway{};
    std::vector<PlacedInstance> ground_cover{};
    StartFinishSetup furniture{};  ///< with the anchors in force, wanted markers included
    CrowdPlan crowd{};

    // tuiles
    TileSet tiles{};
    std::vector<std::string> tile_mesh_names{};  ///< package paths, one for each of `tiles`
    std::vector<FarRing> rings{};

    // textures
    std::vector<TreeLine> treelines{};
    GroundAssets ground_assets{};

    // niveau
    HostGrid host_grid{};
    std::vector<VegetationCell> vegetation_cells{};
    std::vector<VegetationCell> furniture_cells{};
    CrowdCells crowd_cells{};
    std::optional<CellTemplate> template_cell{};  ///< what the cells of instances are copies of

    /// The host level, and its pacenote table, under the stage's id.
    [[nodiscard]] CloneSpec clone_spec() const;
    /// The stage's own cells, kind by kind, in the order in which the level lists them.
    [[nodiscard]] std::vector<std::span<const VegetationCell>> cell_lists() const {
        return {vegetation_cells, furniture_cells, crowd_cells.in_grid};
    }
    /// The height of the finished ground near the roads.
    [[nodiscard]] GroundFunction ground_height() const { return bind_ground_height(axis, route.terrain); }
    /// "Far" or "Horizon"; null when the route has no such ring.
    [[nodiscard]] const FarRing* ring(std::string_view name) const;
};

}  // namespace marl::stage
