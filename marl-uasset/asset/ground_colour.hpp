#pragma once

// The streaming virtual texture that colours a stage's ground. The picture is never held whole: each tile is sampled
// and compressed on its own, on every processor.

#include <functional>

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

/// The sRGB colour (R in the low byte, then G and B) around a point of the route frame, averaged over a texel's width.
/// Called from several threads at once.
using GroundSampler = std::function<uint32_t(double x_m, double y_m, double footprint_m)>;

struct StreamedVt {
    Bytes header;
    std::vector<Bytes> chunks;  ///< Joined in order, they are the package's bulk data.
};

[[nodiscard]] VtLayout ground_colour_layout(size_t size = ground_colour_size);

/// The game only takes the default `size`; a smaller power of two gives a quick likeness.
[[nodiscard]] StreamedVt build_ground_colour_vt(const GroundArea& area, const GroundSampler& sample,
                                                size_t size = ground_colour_size);

}  // namespace marl::uasset
