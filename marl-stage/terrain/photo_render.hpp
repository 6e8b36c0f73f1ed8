#pragma once

// Square pictures of the ground over a rectangle of the game. Columns run along the game's +y and rows along its -x,
// as the terrain's first UV channel does. All of them are computed on every processor.

#include <functional>

#include "marl-stage/terrain/ortho_pyramid.hpp"
#include "marl-stage/terrain/tiles.hpp"
#include "marl-uasset/asset/ground_colour.hpp"
#include "marl-uasset/asset/virtual_texture.hpp"

namespace marl::stage {

/// Metres at a stage point, NaN where there is no ground. Called from several threads at once.
using HeightSource = std::function<double(double x, double y)>;

[[nodiscard]] uasset::MipLevel render_colour_texture(const OrthoPyramid& pyramid, const GamePlacement& placement,
                                                     const GameRect& area, size_t size);

/// Red is the normal along the columns and green along the rows. Slopes are taken over `min_step_m` at least each way.
[[nodiscard]] uasset::MipLevel render_normal_texture(const HeightSource& height, double min_step_m,
                                                     const GamePlacement& placement, const GameRect& area, size_t size);

/// The streaming virtual texture. Unlike the others, its columns run along the game's x and its rows along its y.
[[nodiscard]] uasset::StreamedVt render_virtual_texture(const OrthoPyramid& pyramid, const GamePlacement& placement,
                                                        const GameRect& area, size_t size = uasset::ground_colour_size);

}  // namespace marl::stage
