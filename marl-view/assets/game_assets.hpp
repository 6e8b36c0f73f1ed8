#pragma once

#include <map>
#include <memory>

#include "marl-uasset/asset/asset.hpp"
#include "marl-view/view_error.hpp"

namespace marl::view {

struct GameTexture;
struct MaterialParameters;

using TextureResult = ViewResult<std::shared_ptr<const GameTexture>>;

/// The installed game, opened for one reading run, and what has been read of it. Used by one thread at a time.
struct GameAssets {
    uasset::GameIndex index;
    uasset::Schema schema;
    std::map<std::pair<std::string, size_t>, TextureResult> textures{};            ///< By package and largest side.
    std::map<std::string, std::shared_ptr<const MaterialParameters>> materials{};  ///< By package.

    [[nodiscard]] static Result<GameAssets> open(const Path& paks, const Path& usmap);
};

/// "/Game/T_Mud.T_Mud" gives "/Game/T_Mud".
[[nodiscard]] std::string package_of(std::string_view object_path);

/// The error names the package.
[[nodiscard]] ViewResult<uasset::Asset> open_game_asset(GameAssets& game, std::string_view package);

/// The error names the export.
[[nodiscard]] ViewResult<uasset::ExportProps> read_export_properties(const GameAssets& game, const uasset::Asset& asset,
                                                                     size_t export_index);

/// The .ubulk of a package; none when there is none, or when its latest version cannot be read.
[[nodiscard]] std::optional<Bytes> read_bulk_chunk(const GameAssets& game, std::string_view package);

}  // namespace marl::view
