/*
 * Computes the ground height and the forest noise of a generated world from a `Monde` and a
 * position, so that rasters of different areas and steps describe the same land. Heights mix a
 * warped detail noise with a broader massif noise, squeezed into a fixed range; `world_height`
 * converts a local point first and adds the edits after. Forest is a separate noise, to be
 * compared with the value that `forest_threshold` derives from the wanted share.
 */
#include "marl-geo/plan/world.hpp"

#include <algorithm>

#include "marl-base/grid.hpp"

namespace marl::geo {
namespace {

constexpr double lowest_ground_m = 400;
constexpr double finest_wavelength_m = 4;
constexpr uint32_t max_octaves = 12;

// In units of the world's `taille`.
constexpr double warp_wavelength = 1.7;
constexpr double warp_reach = 0.35;
constexpr double longest_massif = 3;
constexpr double shortest_massif = 0.75;

constexpr double detail_share = 0.65;
constexpr double massif_share = 0.35;
constexpr double contrast = 1.6;  // sums of octaves crowd around 0

// The salts are XORed into `graine`, so that one seed gives each noise field its own pattern.
constexpr uint32_t warp_x_salt = 0x51;
constexpr uint32_t warp_y_salt = 0x93;
constexpr uint32_t massif_salt = 0x2f;
constexpr uint32_t forest_salt = 0x7e57;

// `forest_quantiles` describes the noise made with these wavelengths and the weights in
// `ForestNoiseRow::at`; changing either makes the shares wrong until the table is computed anew.
constexpr std::array<double, 4> forest_wavelengths_m{700, 350, 175, 87.5};
constexpr double default_forest_threshold = 0.08;

/// Entry k is the value of `forest_noise` above which k twentieths of the land lie.
constexpr std::array<double, 21> forest_quantiles{0.6247,  0.3101,  0.2455,  0.1994,  0.1624,  0.1296,  0.1006,
                                                  0.0732,  0.0475,  0.0233,  0.0004,  -0.023,  -0.0476, -0.0732,
                                                  -0.1001, -0.1297, -0.1625, -0.1999, -0.2458, -0.3109, -0.6608};

struct Octaves {
    double longest_m;
    double shortest_m;
    double gain;  ///< Amplitude of each octave relative to the one before.
    uint32_t seed;
};

/// The weighted mean of the octaves; the first one always counts.
double fractal_noise(Vec2 point, const Octaves& octaves) {
    double sum = 0;
    double weight = 0;
    double amplitude = 1;
    double wavelength_m = octaves.longest_m;
    for (uint32_t k = 0; k < max_octaves; ++k) {
        sum += amplitude * gradient_noise(point.x / wavelength_m, point.y / wavelength_m, octave_seed(octaves.seed, k));
        weight += amplitude;
        wavelength_m /= 2;
        // Tested after halving: from 3000 m down to 750 m, the octaves are 3000, 1500 and 750, and
        // 375 ends the loop.
        if (wavelength_m < octaves.shortest_m) break;
        amplitude *= octaves.gain;
    }
    return sum / weight;
}

/// Bends the lattice, so that valleys wind instead of lining up with it.
Vec2 warped(const Monde& monde, Vec2 world) {
    const double wavelength_m = warp_wavelength * monde.taille;
    const auto shift = [&](uint32_t salt) {
        return warp_reach * monde.taille *
               gradient_noise(world.x / wavelength_m, world.y / wavelength_m, monde.graine ^ salt);
    };
    // Both shifts are read at the unwarped point, so their order does not matter.
    return {world.x + shift(warp_x_salt), world.y + shift(warp_y_salt)};
}

/// Beyond the raster, the value of its edge.
double correction_at(const HeightRaster& correction, Vec2 local) {
    const GridArea& area = correction.area;
    // In cells from the centre of the first one. Clamping this position is what extends the edge
    // values outwards.
    const Vec2 cell = (local - area.sample(0, 0)) / area.step;
    return bilinear(correction.cells, area.nx, area.ny, clamp(cell.x, 0, static_cast<double>(area.nx - 1)),
                    clamp(cell.y, 0, static_cast<double>(area.ny - 1)));
}

NoiseRow forest_octave(const Monde& monde, double world_y, uint32_t k) {
    return {world_y / forest_wavelengths_m[k], octave_seed(monde.graine ^ forest_salt, k)};
}

}  // namespace

// Measures how far 1000 m east in the local frame reach in world coordinates: 998 m would give
// `kx` = 0.998. y is only shifted, never scaled.
WorldFrame world_frame(const LocalFrame& frame) {
    constexpr double baseline_m = 1000;
    const Vec2 origin = world_coordinates.to_local(frame.origin);
    const Vec2 east = world_coordinates.to_local(frame.to_lat_lon({baseline_m, 0}));
    return {(east.x - origin.x) / baseline_m, origin.x, origin.y};
}

double terrain_height(const Monde& monde, Vec2 world, double fine_limit_m) {
    const double finest_m = max_of(fine_limit_m, finest_wavelength_m);
    // The gain of the detail octaves: a `relief` of 0 gives 0.38 and one of 1 gives 0.60, where
    // fine detail fades more slowly.
    const double roughness = 0.22 * monde.relief + 0.38;
    const double detail = fractal_noise(warped(monde, world), {monde.taille, finest_m, roughness, monde.graine});
    const double massif =
        fractal_noise(world, {longest_massif * monde.taille, max_of(shortest_massif * monde.taille, finest_m), 0.5,
                              monde.graine ^ massif_salt});
    // Detail 0.3 and massif 0.2 give 1.6 × (0.195 + 0.07) = 0.424, so with a `hauteur` of 1000 the
    // height is 0.712 × 1000 + 400 = 1112 m. The clamp keeps the height within its promised range
    // despite the contrast.
    const double level = std::clamp(contrast * (detail_share * detail + massif_share * massif), -1.0, 1.0);
    return (0.5 * level + 0.5) * monde.hauteur + lowest_ground_m;
}

double world_height(const WorldTerrain& terrain, Vec2 local) {
    const double height_m = terrain_height(terrain.monde, terrain.frame.to_world(local));
    // The correction is looked up at the local point, not at the world point used for the terrain.
    return terrain.correction ? height_m + correction_at(*terrain.correction, local) : height_m;
}

double forest_threshold(std::optional<double> share) {
    if (!share) return default_forest_threshold;
    if (*share <= 0) return infinity;
    if (*share >= 1) return -infinity;
    const double position = 20 * *share;
    // Stops at the last interval so that entry k + 1 exists. A share of 0.325 is position 6.5,
    // halfway between 0.1006 and 0.0732: 0.0869.
    const auto k = std::min(to_int<size_t>(position), forest_quantiles.size() - 2);
    return forest_quantiles[k] + (position - static_cast<double>(k)) * (forest_quantiles[k + 1] - forest_quantiles[k]);
}

// Sets up a whole row for a single point; a loop along x should keep one `ForestNoiseRow` instead.
double forest_noise(const Monde& monde, Vec2 world) { return ForestNoiseRow(monde, world.y).at(world.x); }

ForestNoiseRow::ForestNoiseRow(const Monde& monde, double world_y)
    : octaves_{forest_octave(monde, world_y, 0), forest_octave(monde, world_y, 1), forest_octave(monde, world_y, 2),
               forest_octave(monde, world_y, 3)} {}

double ForestNoiseRow::at(double world_x) {
    const auto octave = [&](size_t k) { return octaves_[k].at(world_x / forest_wavelengths_m[k]); };
    // 1.875 is the sum of the weights, so the result is a weighted mean of the octaves.
    return (octave(0) + 0.5 * octave(1) + 0.25 * octave(2) + 0.125 * octave(3)) / 1.875;
}

}  // namespace marl::geo
