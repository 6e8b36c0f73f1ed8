#pragma once

#include "marl-iostore/container_writer.hpp"
#include "marl-stage/corridor/axis.hpp"
#include "marl-stage/terrain/far_land.hpp"
#include "marl-stage/terrain/ortho_pyramid.hpp"
#include "marl-stage/terrain/package_template.hpp"

namespace marl::stage {

struct GroundContext {
    std::string_view id;
    const Route& route;
    const Axis& axis;
    const GamePlacement& placement;
    std::span<const Tile> tiles;
    std::span<const std::string> tile_names;  ///< The package path of each tile's mesh.
    const HeightGrid& heights;
    std::span<const FarRing> rings;
    GameRect terrain_bounds;  ///< What the photo is laid over.
};

struct GroundAssets {
    GameBox box;                          ///< Around the main tiles; inside out when there is none.
    std::optional<std::string> svt_path;  ///< The streaming virtual texture, when the route has a photo.
};

/// Adds the textures, the material instances and the mesh of every tile to the container, each as soon as it is made.
/// Uses every processor, and gives the same bytes for any number of them.
/// The route's photo with the road erased, corrected as the terrain wears it, and the correction that the streaming
/// virtual texture wears instead. It reads only the route and the axis, so that it can be made before the tiles.
struct GroundPhoto {
    OrthoPyramid pyramid;
    ColourCorrection virtual_texture_correction;
};

/// None when the route has no photo.
[[nodiscard]] std::optional<GroundPhoto> prepare_ground_photo(const Route& route, const Axis& axis);

/// `photo` is `prepare_ground_photo` of the ground's route and axis.
[[nodiscard]] Result<GroundAssets> write_ground_assets(const TemplateSource& source, iostore::ContainerWriter& writer,
                                                       const GroundContext& ground, std::optional<GroundPhoto> photo);

}  // namespace marl::stage
