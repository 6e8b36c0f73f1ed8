/*
 * Grows plants as triangle meshes from a shape, a size, a seed and a number of sides. `plant_lod`
 * lets `grow` fill two surfaces, wood and leaves, and then joins them into one level of detail,
 * scaled to the wanted height and to centimetres. The growers place limbs, lumps, cones and
 * blades, all of which end up as grids in `add_sheet`. Variation comes from the seed and the
 * number of the part alone, so levels of detail with the same seed resemble one another.
 */
#include "standin/game/plant_shapes.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "marl-base/math.hpp"

namespace standin {
namespace {

using namespace marl;

constexpr Vec3 upward{0, 0, 1};
/// Parts that follow one another at this angle never line up.
constexpr double golden_angle = 2.399963229728653;

/// The triangles of one material.
struct Surface {
    std::vector<Vec3> positions;
    std::vector<Vec2f> uvs;
    // They count from the start of this surface; `add_section` shifts them when the surfaces are
    // joined.
    std::vector<uint32_t> indices;
};

// What the growers work on: the request, and the two surfaces they append to. Stones count as
// wood.
struct Plant {
    PlantSize size;
    uint32_t seed;
    uint32_t sides;
    Surface wood{};
    Surface leaves{};

    /// A number from `low` to `high` that only depends on the seed and on `part`.
    [[nodiscard]] double vary(double part, double low, double high) const {
        // The remainder by 1 is a fraction from 0 up to 1, which picks the place between the
        // bounds. With seed 0 and part 0 it is 0.618, so bounds of 0.4 and 0.8 give 0.647.
        return mix(low, high, rem_euclid((part + 1) * 0.6180339887 + (seed + square(part)) * 0.7548776662, 1));
    }
    // A horizontal unit vector. The seed turns the whole plant, and each part turns on from the
    // one before.
    [[nodiscard]] Vec3 bearing(double part) const {
        return {std::cos(seed + part * golden_angle), std::sin(seed + part * golden_angle), 0};
    }
};

/// A grid over `point(u, v)`, both from 0 to 1. Seen from outside, u runs to the right and v up.
void add_sheet(Surface& surface, uint32_t columns, uint32_t rows, const std::function<Vec3(double, double)>& point) {
    // The surface may already hold other sheets, so the new indices start after their vertices.
    const auto first = static_cast<uint32_t>(surface.positions.size());
    for (uint32_t row = 0; row <= rows; ++row) {
        for (uint32_t column = 0; column <= columns; ++column) {
            const Vec2 uv{static_cast<double>(column) / columns, static_cast<double>(row) / rows};
            surface.positions.push_back(point(uv.x, uv.y));
            // The picture's v runs downwards, so the top of the sheet gets 0.
            surface.uvs.push_back(narrow(Vec2{uv.x, 1 - uv.y}));
            // The last row and column only close the cells before them and start none of their
            // own.
            if (row == rows || column == columns) continue;
            const uint32_t low = first + row * (columns + 1) + column;
            const uint32_t high = low + columns + 1;
            // Two triangles for each cell. In a first sheet of one cell they are 0, 2, 1 and 1, 2,
            // 3. `smooth_normals` relies on this order to make the normals of round parts point
            // outwards.
            surface.indices.insert(surface.indices.end(), {low, high, low + 1, low + 1, high, high + 1});
        }
    }
}

/// Around the line from `from` to `to`, with `radius(turn, along)`; the turn is in radians.
void add_round(Surface& surface, uint32_t sides, uint32_t rows, Vec3 from, Vec3 to,
               const std::function<double(double, double)>& radius) {
    // The ends must differ, or this divides by zero.
    const Vec3 axis = (to - from) / length(to - from);
    // A cross product with `upward` vanishes for an upright axis, such as a trunk's, so the x axis
    // stands in there.
    const Vec3 normal = cross(axis, std::abs(axis.z) > 0.9 ? Vec3{1, 0, 0} : upward);
    const Vec3 across = normal / length(normal);
    add_sheet(surface, sides, rows, [&](double u, double v) {
        // The first and last columns meet in one place but stay separate vertices, because their u
        // is 0 and 1. A `radius` must therefore give the same value after a full turn.
        const double turn = 2 * pi * u;
        return mix(from, to, v) + (across * std::cos(turn) + cross(axis, across) * std::sin(turn)) * radius(turn, v);
    });
}

// An open tube that tapers to 0.3 of its radius. It has half the plant's sides but at least three:
// 10 gives 5, and 4 gives 3.
void add_limb(Plant& plant, Vec3 from, Vec3 to, double radius) {
    add_round(plant.wood, std::max(plant.sides / 2, 3U), 1, from, to,
              [&](double, double along) { return radius * (1 - 0.7 * along); });
}

void add_lump(Surface& surface, uint32_t sides, Vec3 centre, double radius, double half_height) {
    add_round(surface, sides, sides / 2 + 1, centre - upward * half_height, centre + upward * half_height,
              [&](double turn, double along) {
                  // The turn is multiplied by a whole number so that the bumps meet at the seam.
                  // The other terms make lumps at different heights differ.
                  const double bumps = 1 + 0.12 * std::sin(3 * turn + 9 * along + 5 * centre.z);
                  // The root is 0 at both ends, which closes the lump at its poles, and 1 halfway
                  // up.
                  return radius * bumps * std::sqrt(1 - square(2 * along - 1));
              });
}

/// Clumps of leaves on limbs that spiral up the trunk from `crown_base`, a share of the height.
void grow_clumps(Plant& plant, double crown_base, double flatness, int clumps) {
    const auto [height, radius] = plant.size;
    add_limb(plant, {}, upward * (0.9 * height), 0.018 * height);
    for (int clump = 0; clump < clumps; ++clump) {
        // At least two clumps are needed, or this divides by zero. The last one has a rise of 1
        // and so no reach: it sits on top of the trunk.
        const double rise = static_cast<double>(clump) / (clumps - 1);
        const double reach = radius * plant.vary(clump, 0.4, 0.7) * std::sqrt(1 - square(rise));
        const double width = radius * mix(0.5, 0.4, rise);
        const Vec3 centre = plant.bearing(clump) * reach + upward * (height * mix(crown_base, 0.9, rise));
        add_limb(plant, upward * (0.7 * centre.z), centre, 0.008 * height);
        // The lower bound keeps the crown of a slender tree from thinning out. At a height of 18.2
        // and a radius of 3.4 the lowest clump is 1.7 wide, but its half height starts from 2.18.
        add_lump(plant.leaves, plant.sides, centre, width, max_of(width, 0.12 * height) * flatness);
    }
}

void grow_spruce(Plant& plant) {
    constexpr int tiers = 8;
    const auto [height, radius] = plant.size;
    add_limb(plant, {}, upward * (0.8 * height), 0.016 * height);
    for (int tier = 0; tier < tiers; ++tier) {
        const double rise = static_cast<double>(tier) / tiers;
        const Vec3 skirt = upward * (height * mix(0.12, 0.9, rise));
        // Tiers begin 0.0975 of the height apart and are 0.2 tall, so each reaches about halfway
        // up the next.
        add_round(plant.leaves, plant.sides + 2, 2, skirt, skirt + upward * (0.2 * height),
                  [&](double turn, double along) {
                      const double ragged = 1 + 0.2 * std::sin(turn + plant.seed) + 0.1 * std::sin(5 * turn + tier);
                      return radius * (1 - 0.9 * rise) * ragged * (1 - along);
                  });
    }
}

/// Blades that arch outwards from within `spread` of the radius.
void grow_blades(Plant& plant, uint32_t blades, double spread, double width) {
    const auto [height, radius] = plant.size;
    for (uint32_t blade = 0; blade < blades; ++blade) {
        const Vec3 outward = plant.bearing(blade);
        // The root spreads the blades evenly over the area rather than crowding them in the
        // middle.
        const double start = radius * spread * std::sqrt(static_cast<double>(blade) / blades);
        const double tall = height * plant.vary(blade, 0.6, 1);
        add_sheet(plant.leaves, 1, 2, [&](double u, double v) {
            // The square of v bends the blade outwards, to the full radius at most. The width is
            // whole at the root and at half length, where 2 * 0.5 is 1 again, and 0 at the tip.
            return outward * (start + radius * (1 - spread) * v * v) + upward * (tall * v) +
                   cross(outward, upward) * ((u - 0.5) * width * (1 + 2 * v) * (1 - v));
        });
    }
}

void strew_pebbles(Plant& plant) {
    constexpr int pebbles = 5;
    for (int pebble = 0; pebble < pebbles; ++pebble) {
        const double half_height = plant.size.height * plant.vary(pebble, 0.4, 0.8);
        // The centre lies a quarter of the half height above the ground, so the lower part of each
        // pebble is sunk.
        const Vec3 centre = plant.bearing(pebble) * (plant.size.radius * pebble / pebbles) + upward * (half_height / 4);
        add_lump(plant.wood, plant.sides / 2 + 1, centre, 1.5 * half_height, half_height);
    }
}

void lay_branch(Plant& plant) {
    const auto [height, radius] = plant.size;
    const Vec3 butt{-radius, 0, 0};
    const Vec3 tip{radius, plant.vary(0, -0.3, 0.3) * radius, 0};
    add_limb(plant, butt, tip, 0.05 * radius);
    for (int twig = 1; twig <= 3; ++twig) {
        const Vec3 fork = mix(butt, tip, 0.2 * twig);
        const double aside = (twig % 2 == 0 ? 1 : -1) * plant.vary(twig, 0.3, 0.6);
        // Twigs take alternate sides and rise higher in turn; the third ends at the full height.
        add_limb(plant, fork, fork + Vec3{0.5 * radius, aside * radius, height * twig / 3}, 0.025 * radius);
    }
}

void grow(Plant& plant, PlantShape shape) {
    switch (shape) {
        case PlantShape::Broadleaf: return grow_clumps(plant, 0.32, 0.9, 13);
        case PlantShape::Pine: return grow_clumps(plant, 0.55, 0.45, 9);
        case PlantShape::Spruce: return grow_spruce(plant);
        case PlantShape::Bush: return grow_clumps(plant, 0.35, 0.8, 6);
        case PlantShape::Tuft: return grow_blades(plant, 5 * plant.sides, 0.7, 0.025);
        case PlantShape::Rosette: return grow_blades(plant, 2 * plant.sides, 0.2, 0.07);
        case PlantShape::Pebbles: return strew_pebbles(plant);
        case PlantShape::DeadBranch: return lay_branch(plant);
    }
}

void add_section(uasset::MeshLod& lod, const Surface& surface, double stretch) {
    // A surface without vertices takes no section, so the leaves of a plant without wood use
    // material 0.
    if (surface.positions.empty()) return;
    const auto count = [](const auto& list) { return static_cast<uint32_t>(list.size()); };
    // Both the section and the shifted indices need this count, so it is taken before the
    // positions are appended.
    const uint32_t first = count(lod.positions);
    lod.sections.push_back({count(lod.sections), count(lod.indices), count(surface.indices) / 3, first,
                            first + count(surface.positions) - 1});
    for (const Vec3 point : surface.positions)
        lod.positions.push_back(narrow(Vec3{point.x, point.y, point.z * stretch} * 100));
    for (const uint32_t index : surface.indices) lod.indices.push_back(first + index);
    lod.uvs.front().insert(lod.uvs.front().end(), surface.uvs.begin(), surface.uvs.end());
}

}  // namespace

uasset::MeshLod plant_lod(PlantShape shape, PlantSize size, uint32_t seed, uint32_t sides) {
    Plant plant{size, seed, sides};
    grow(plant, shape);

    // Growers meet the height only roughly: the top cone of a spruce ends at 1.0025 of it.
    // Measuring both surfaces together gives them one stretch, which keeps leaves on their limbs.
    // A plant must rise above the ground, or the division below has a zero divisor.
    double top = 0;
    for (const Surface* surface : {&plant.wood, &plant.leaves}) {
        for (const Vec3 point : surface->positions) top = max_of(top, point.z);
    }
    // It starts with one empty UV channel, which `add_section` appends to.
    uasset::MeshLod lod{.uvs = {{}}};
    for (const Surface* surface : {&plant.wood, &plant.leaves}) add_section(lod, *surface, size.height / top);
    return lod;
}

}  // namespace standin
