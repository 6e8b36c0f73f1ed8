#pragma once

#include "marl-stage/stage.hpp"
#include "marl-stage/terrain/far_land.hpp"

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
    Anchors anchors{};  ///< those in force, wanted markers included

    // tuiles
    TileSet tiles{};
    std::vector<std::string> tile_mesh_names{};  ///< package paths, one for each of `tiles`
    std::vector<FarRing> rings{};

    // niveau
    std::optional<Bytes> template_cell{};  ///< as cloned

    /// The host level, and its pacenote table, under the stage's id.
    [[nodiscard]] CloneSpec clone_spec() const;
    /// The height of the finished ground near the roads.
    [[nodiscard]] GroundFunction ground_height() const { return bind_ground_height(axis, route.terrain); }
    /// "Far" or "Horizon"; null when the route has no such ring.
    [[nodiscard]] const FarRing* ring(std::string_view name) const;
};

}  // namespace marl::stage
