#pragma once

// Natural surfaces as pictures that repeat without a seam: a mottled ground, strewn with stones, blades or leaves.

#include "standin/game/texture.hpp"

namespace standin {

/// The two ends of a range of colours, written 0xRRGGBB.
struct Shades {
    uint32_t dark = 0;
    uint32_t light = 0;
};

/// Rounded ovals, each lying on those before it. Sizes are shares of the picture's side.
struct Specks {
    int count = 0;
    double length = 0;
    double width = 0;
    Shades shades{};
    double turn = 1;  ///< From 0, all upright, to 1, in any direction.
};

struct SurfaceLook {
    std::string_view name;
    Shades ground;
    size_t patches_across = 4;  ///< Of the ground's coarsest mottle.
    size_t patches_down = 4;
    Specks specks{};
    bool cut_out = false;  ///< The ground is transparent.
    size_t size = 128;     ///< Pixels a side.
    size_t repeats = 1;    ///< Along each side of the texture.
};

[[nodiscard]] uasset::MipLevel paint_surface(const SurfaceLook& look);

/// The texture that repeats `picture`, painted from `look`. Its largest mip is streamed.
[[nodiscard]] Package surface_package(std::string path, const SurfaceLook& look, uasset::MipLevel picture);

}  // namespace standin
