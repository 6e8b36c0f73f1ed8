#pragma once

// The card that stands for a far tree, and the atlas of views of the tree that it shows.

#include <span>

#include "marl-uasset/asset/static_mesh.hpp"
#include "standin/game/texture.hpp"

namespace standin {

/// Views along each side of an atlas. They look down on the tree from a half octahedron, whose rim is the horizon.
inline constexpr size_t impostor_views = 4;

/// The square that every view covers, in centimetres.
struct ImpostorFrame {
    Vec3 centre;
    double side = 0;
};

/// What a material lays over the UV square of its section.
struct Skin {
    const uasset::MipLevel* picture;
    size_t repeats;
};

struct ImpostorAtlas {
    uasset::MipLevel colour;
    uasset::MipLevel mask;
    uasset::MipLevel normal;  ///< R to the right of the view, G up.
};

/// `skins` has one element a material slot.
[[nodiscard]] ImpostorAtlas bake_impostor(const uasset::MeshLod& tree, std::span<const Skin> skins,
                                          ImpostorFrame frame);

/// An upright square drawn with that material slot.
[[nodiscard]] uasset::MeshLod impostor_card(ImpostorFrame frame, uint32_t slot);

}  // namespace standin
