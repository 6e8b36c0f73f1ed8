/*
 * Paints square pictures that tile without a seam, and wraps them as textures. The ground takes
 * its colour from several octaves of noise on a wrapping lattice; specks are then stamped over it
 * one after another, their pixels wrapped around the edges. The random numbers start from the
 * look's own values, so the same look gives the same picture each time.
 */
#include "standin/game/surface.hpp"

#include "marl-base/math.hpp"
#include "marl-base/split_mix.hpp"
#include "marl-base/vec.hpp"

namespace standin {
namespace {

constexpr uint32_t opaque = 0xFF000000;
constexpr int octaves = 4;

/// R in the low byte, and no alpha.
uint32_t shade(Shades shades, double lightness) {
    uint32_t colour = 0;
    // Blue is taken first and pushed up by the later channels, which reverses the bytes: 0x112233
    // becomes 0x332211, with R lowest as the pictures need.
    for (int shift = 0; shift < 24; shift += 8) {
        const double value = mix<double>(shades.dark >> shift & 0xFF, shades.light >> shift & 0xFF, lightness);
        colour = colour << 8 | to_int<uint8_t>(value);
    }
    return colour;
}

/// Smooth noise from 0 to 1 on a lattice that wraps around; `at` runs from 0 to 1.
double lattice_noise(Vec2 at, size_t columns, size_t rows) {
    const Vec2 point{at.x * static_cast<double>(columns), at.y * static_cast<double>(rows)};
    const auto column = to_int<size_t>(point.x);
    const auto row = to_int<size_t>(point.y);
    const auto along_row = [&](size_t y) {
        const auto corner = [&](size_t x) {
            // Each corner's value is hashed from its wrapped position, so the corner after the
            // last column is column 0 again and opposite edges meet. The row count is part of the
            // seed, which gives each octave a pattern of its own.
            return SplitMix64{(x % columns) << 32 | (y % rows) << 16 | rows}.next_f64();
        };
        return mix(corner(column), corner(column + 1), smoothstep(point.x - static_cast<double>(column)));
    };
    return mix(along_row(row), along_row(row + 1), smoothstep(point.y - static_cast<double>(row)));
}

// Octaves double the number of patches and weaken from 0.7 to 0.56, 0.448 and 0.358. Together they
// could move the lightness by about 1.03 either way from 0.5, hence the clamp.
double mottle(const SurfaceLook& look, Vec2 at) {
    double lightness = 0.5;
    double strength = 0.7;
    for (int octave = 0; octave < octaves; ++octave, strength *= 0.8) {
        lightness += strength * (lattice_noise(at, look.patches_across << octave, look.patches_down << octave) - 0.5);
    }
    return clamp(lightness, 0, 1);
}

// Takes five random numbers in a fixed order; another order would change this speck and those
// after it. Length and width reach out from the centre to either side. The loops cover a square of
// the length alone, so the width must not exceed it.
void add_speck(uasset::MipLevel& picture, const Specks& specks, SplitMix64& random) {
    const auto side = static_cast<double>(picture.size);
    const auto centre_x = to_int<size_t>(random.next_f64() * side);
    const auto centre_y = to_int<size_t>(random.next_f64() * side);
    const double angle = pi * specks.turn * (random.next_f64() - 0.5);
    const double scale = side * mix(0.3, 0.7, random.next_f64());
    const double lightness = random.next_f64();

    const Vec2 along{std::sin(angle), std::cos(angle)};
    const int reach = to_int<int>(specks.length * scale);
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const Vec2 offset = Vec2{static_cast<double>(dx), static_cast<double>(dy)} / scale;
            // Grows from 0 at the centre to 1 on the oval's edge, where the colour's lightness has
            // dropped to half.
            const double rim = square(dot(offset, along) / specks.length) + square(cross(offset, along) / specks.width);
            if (rim > 1) continue;
            // The side is a power of two, so that unsigned arithmetic wraps around the picture.
            const size_t x = (centre_x + static_cast<size_t>(dx)) % picture.size;
            const size_t y = (centre_y + static_cast<size_t>(dy)) % picture.size;
            store<uint32_t>(&picture.pixels[(y * picture.size + x) * 4],
                            opaque | shade(specks.shades, lightness * (1 - 0.5 * rim)));
        }
    }
}

}  // namespace

uasset::MipLevel paint_surface(const SurfaceLook& look) {
    uasset::MipLevel picture = paint(look.size, [&](size_t x, size_t y) {
        // No alpha is set, which is what makes the ground transparent; specks painted later bring
        // their own.
        if (look.cut_out) return shade(look.ground, 0.5);
        const Vec2 at = Vec2{static_cast<double>(x), static_cast<double>(y)} / static_cast<double>(look.size);
        return opaque | shade(look.ground, mottle(look, at));
    });
    SplitMix64 random{look.ground.dark};
    for (int speck = 0; speck < look.specks.count; ++speck) add_speck(picture, look.specks, random);
    return picture;
}

Package surface_package(std::string path, const SurfaceLook& look, uasset::MipLevel picture) {
    // A 128-pixel look with 4 repeats gives a 512-pixel texture, provided that the picture has the
    // look's size.
    const size_t side = look.size * look.repeats;
    return texture_package(std::move(path),
                           {.format = look.cut_out ? uasset::BlockFormat::Bc3 : uasset::BlockFormat::Bc1,
                            .width = side,
                            .height = side,
                            .pattern = std::move(picture),
                            .streamed_mips = 1});
}

}  // namespace standin
