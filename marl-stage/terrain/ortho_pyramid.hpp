#pragma once

// An aerial photo at every scale, brought to the colours of the game's own ground.

#include <array>
#include <optional>
#include <span>

#include "marl-base/grid.hpp"
#include "marl-base/image.hpp"
#include "marl-base/vec.hpp"

namespace marl::stage {

/// Red, green and blue, from 0 to 255.
using Rgb = std::array<double, 3>;

/// The mean colours that woods and open ground should have.
struct ColourTargets {
    Rgb forest;
    Rgb open;
};

inline constexpr ColourTargets photo_targets{{53.7, 64.2, 38.7}, {72.0, 78.8, 51.1}};
inline constexpr ColourTargets virtual_texture_targets{{53.7, 54.6, 30.2}, {73.9, 68.9, 36.9}};

struct ColourCorrection {
    Rgb gain{1, 1, 1};
    Rgb offset{};
    uint32_t default_colour = 0xFF000000;  ///< Shown outside the photo.
};

/// Takes the photo's woods and open ground to their targets. When the canopy heights cannot tell the two apart, it
/// only moves the photo's mean to halfway between the targets.
[[nodiscard]] ColourCorrection fit_colour_correction(const ByteGrid& photo, const std::optional<FloatGrid>& canopy,
                                                     const ColourTargets& targets);

struct OrthoPyramid {
    std::vector<Image> levels;  ///< The photo, then each half the size of the one before. Rows run northwards.
    double x0 = 0;
    double y0 = 0;
    double step = 1;
    ColourCorrection correction;

    /// The corrected, opaque colour, R in the low byte, of a square of `footprint` metres around each stage point.
    /// Quickest when the points follow each other closely, as along a row of texels.
    void sample(std::span<const Vec2> points, double footprint, std::span<uint32_t> colours) const;
};

/// `photo` has at least one pixel.
[[nodiscard]] OrthoPyramid build_ortho_pyramid(ByteGrid photo, const ColourCorrection& correction);

}  // namespace marl::stage
