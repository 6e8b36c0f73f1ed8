#pragma once

// The game's textures as files that a web page can load.

#include <array>

#include "marl-view/assets/game_assets.hpp"

namespace marl::view {

/// The pictures of one plant kit. A picture is known by its position in `pictures`.
struct KitPictures {
    Path folder;
    Json::Array pictures{};  ///< {"fichier", "srvb", "moyenne"}
    std::vector<std::string> errors{};
    std::map<std::string, std::optional<size_t>> lookup{};  ///< Earlier answers, by texture and mask.
};

struct PictureSource {
    std::string texture;
    std::optional<std::string> mask{};  ///< A texture whose red channel replaces the alpha.
    size_t max_side = 0;
    bool is_data = false;  ///< Not a colour: its values stay as they are stored.
};

/// Writes "t{position}.png" in the kit's folder, once for each texture and mask. A failure goes to the kit's errors,
/// also once.
[[nodiscard]] std::optional<size_t> texture_picture_png(KitPictures& kit, GameAssets& game,
                                                        const PictureSource& source);

/// Writes a ground texture as an sRGB JPEG, and returns its mean colour.
[[nodiscard]] ViewResult<std::array<double, 3>> texture_picture_jpeg(GameAssets& game, std::string_view path,
                                                                     const Path& file);

}  // namespace marl::view
