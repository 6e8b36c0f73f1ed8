#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "marl-stage/corridor/layer_mesh.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-uasset/asset/static_mesh.hpp"

namespace marl::stage {

/// The material of a tile's section; its value is the section's material index.
enum class MaterialSlot : uint8_t { Terrain, Roadside, Road, Asphalt, AsphaltInner, AsphaltOuter, Rock, Bank };

inline constexpr size_t material_slot_count = 8;
inline constexpr std::array<std::string_view, material_slot_count> material_slot_names = {
    "Terrain", "Roadside", "Road", "Asphalt", "AsphaltInner", "AsphaltOuter", "Rock", "Bank"};

inline constexpr uint32_t terrain_colour = 0x00008000;
inline constexpr uint32_t gravel_road_colour = 0x0A008000;

/// A mesh to cut, borrowed.
struct TileLayer {
    const LayerMesh& mesh;
    std::span<const Triangle> triangles;  ///< The mesh's own, or some of them.
    MaterialSlot slot = MaterialSlot::Terrain;
    uint32_t colour = 0;      ///< For vertices that have none.
    bool mirror_uv2 = false;  ///< Fills the fifth UV channel with (1 - u, -v) of uv2.
};

/// Game x and y over the tile size, rounded down.
struct TileKey {
    int64_t ix = 0;
    int64_t iy = 0;
    auto operator<=>(const TileKey&) const = default;
};

struct Tile {
    /// Centimetres from `centre`. One section a slot in use, in slot order, each with its own range of vertices.
    uasset::MeshLod geometry;
    double size = 0;  ///< Centimetres.
    TileKey key;
    Vec3 centre;
    /// Centimetres per texture unit, by slot and by UV channel; 0 where unused.
    std::array<std::array<float, 4>, material_slot_count> uv_densities{};
};

/// A horizontal rectangle in game centimetres.
using GameRect = Rect;

struct TileSet {
    std::vector<Tile> tiles;  ///< In key order.
    GameRect bounds;          ///< Of the first layer's vertices.
};

/// Moves the layers into game space and cuts them into squares of `size_cm`. The first layer is the terrain: its uv0
/// is remapped to span `bounds`, where the ground photo is laid.
[[nodiscard]] TileSet cut_tiles(std::span<const TileLayer> layers, const GamePlacement& placement, double size_cm);

}  // namespace marl::stage
