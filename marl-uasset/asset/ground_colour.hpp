#pragma once

// The streaming virtual texture that colours a stage's ground. The picture is never held whole: each tile is sampled
// and compressed on its own, on every processor.

#include <functional>

#include "marl-base/vec.hpp"
#include "marl-uasset/asset/virtual_texture_layout.hpp"

namespace marl::uasset {

inline constexpr size_t ground_colour_size = 16384;

/// The rectangle of the game world that the texture covers (columns along x, rows along y), and where the stage lies.
struct GroundArea {
    double min_x_cm = 0;
    double min_y_cm = 0;
    double max_x_cm = 0;
    double max_y_cm = 0;
    double origin_x_cm = 0;  ///< Of the route frame, in the game world.
    double origin_y_cm = 0;
    double yaw_rad = 0;
};

/// Gives the opaque sRGB colour (R in the low byte) around each point of the route frame, averaged over a texel's
/// width. Called from several threads at once, for a row of texels at a time.
using GroundSampler =
    std::function<void(std::span<const Vec2> points_m, double footprint_m, std::span<uint32_t> colours)>;

struct StreamedVt {
    Bytes header;
    Bytes bulk;  ///< The chunks, end to end.
    std::vector<size_t> chunk_sizes;
};

[[nodiscard]] VtLayout ground_colour_layout(size_t size = ground_colour_size);

/// The game only takes the default `size`; a smaller power of two gives a quick likeness.
[[nodiscard]] StreamedVt build_ground_colour_vt(const GroundArea& area, const GroundSampler& sample,
                                                size_t size = ground_colour_size);

}  // namespace marl::uasset
