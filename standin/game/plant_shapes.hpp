#pragma once

// Plants made of a few tubes, balls, cones and blades. Sizes are in metres, and a seed always gives the same plant.

#include <cstdint>

#include "marl-uasset/asset/static_mesh.hpp"

namespace standin {

enum class PlantShape { Broadleaf, Pine, Spruce, Bush, Tuft, Rosette, Pebbles, DeadBranch };

struct PlantSize {
    double height = 0;
    double radius = 0;  ///< Roughly: crowns are lopsided, as real ones are.
};

/// Wood and stone take the first material and leaves the next; a plant of one matter has one section.
/// `sides` is the number of corners of a round part, which sets the level of detail.
[[nodiscard]] marl::uasset::MeshLod plant_lod(PlantShape shape, PlantSize size, uint32_t seed, uint32_t sides);

}  // namespace standin
