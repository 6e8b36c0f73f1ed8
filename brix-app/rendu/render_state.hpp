#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "brix-app/library/library.hpp"
#include "brix-app/rendu/computed_once.hpp"
#include "brix-app/rendu/ground.hpp"
#include "brix-app/rendu/real_road.hpp"
#include "marl-base/bytes.hpp"

namespace brix::app {

/// The side of the deepest tiles.
inline constexpr double leaf_tile_side_m = 16;

/// The square that the tiles divide, in four at each level.
struct TileTree {
    Vec2 origin;  ///< The south-west corner.
    double side = leaf_tile_side_m;
    uint32_t levels = 0;  ///< Below the root.
};

/// What the manifest, the tiles and the tree list of one version of a route are made from. Requests share it.
struct RenderState {
    StageFolder stage;
    uint64_t version = 0;
    uint64_t route_set = 0;  ///< `route_set_version` of the files that it was built from

    PreviewGround ground;
    HeightRange heights;
    TileTree root;
    double lat = 0;
    double lon = 0;
    bool follows_real_road = false;

    std::optional<RasterDescriptor> ortho;
    std::optional<RasterDescriptor> far_ortho;
    std::optional<RasterDescriptor> horizon_ortho;
    std::optional<ByteGrid> forest;
    std::optional<ByteGrid> far_forest;
    /// The canopy heights that the tree list is made of, opened with the rest from the same route.json; its failure
    /// is the tree list's alone.
    TextResult<std::optional<RasterDescriptor>> canopy;

    ComputedOnce<TextResult<Bytes>> tree_list;
    ComputedOnce<std::vector<RoadBand>> road_bands;
};

using SharedRenderState = std::shared_ptr<const RenderState>;

/// The states of the last two stages that needed one built.
class RenderCache {
public:
    /// The state of the stage's route as it is now. Every other caller waits while one is built.
    [[nodiscard]] LibraryResult<SharedRenderState> build_preview_manifest(const StageFolder& stage);

private:
    std::mutex lock_;
    std::vector<SharedRenderState> states_;  ///< Newest first.
};

/// When route.json was written, in milliseconds since 1970, or the "route-absente" refusal. Only shown: what is kept of
/// a route is keyed by `route_set_version`.
[[nodiscard]] LibraryResult<int64_t> route_version(const StageFolder& stage);

}  // namespace brix::app
