#pragma once

// A tile's own material instances: children of the host's, which show the tile's masks.

#include <array>
#include <optional>

#include "marl-stage/terrain/package_template.hpp"

namespace marl::stage {

/// The package paths of what belongs to one tile, all in the folder of its mesh.
struct GroundAssetPaths {
    std::string folder;
    std::string name;

    /// MasksA, then MasksB.
    [[nodiscard]] std::array<std::string, 2> masks() const;
    [[nodiscard]] std::string material(std::string_view slot_name) const;
};

[[nodiscard]] GroundAssetPaths ground_asset_paths(std::string_view mesh_path);

/// The textures that span a whole terrain or ring.
struct PhotoTextures {
    std::string colour;
    std::string normal;
};

/// Package paths.
struct GroundTextures {
    std::array<std::string, 2> masks;
    std::string normal;
    std::optional<PhotoTextures> photo{};
};

/// The package of a child of the game's material instance `parent`.
[[nodiscard]] Result<Bytes> write_ground_materials(const TemplateSource& source, std::string_view parent,
                                                   std::string_view path, const GroundTextures& textures,
                                                   double tile_size_m);

}  // namespace marl::stage
