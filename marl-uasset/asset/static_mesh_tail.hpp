#pragma once

// What follows the levels of detail in the native data of a StaticMesh. Only the plain kind is handled: no Nanite data,
// ray-tracing proxy, distance field or wind.

#include <optional>

#include "marl-uasset/asset/static_mesh.hpp"

namespace marl::uasset {

/// An oriented box that the lighting captures the mesh through.
struct Card {
    std::array<float, 15> box{};  ///< Three axes, the origin, the extent.
    uint8_t direction = 0;

    bool operator==(const Card&) const = default;
};

struct CardRep {
    Vec3 box_min{};
    Vec3 box_max{};
    bool mostly_two_sided = false;
    std::vector<Card> card_list{};

    bool operator==(const CardRep&) const = default;
};

struct StaticMaterialEntry {
    int32_t material = 0;  ///< A package index.
    MappedName slot_name{};
    bool initialized = false;
    bool override_densities = false;
    Float4 local_uv_densities{};
    int32_t overlay_material = 0;  ///< A package index.

    bool operator==(const StaticMaterialEntry&) const = default;
};

struct MeshTail {
    std::array<uint8_t, 90> nanite{};
    std::vector<std::optional<CardRep>> cards{};  ///< To be written, one for each level.
    MeshBounds bounds{};
    uint8_t render_flags = 0;
    std::array<float, 8> screen_sizes{};
    std::vector<StaticMaterialEntry> static_materials{};

    bool operator==(const MeshTail&) const = default;
};

/// `bytes` runs from `CookedMesh::tail_offset` to the end of the export.
[[nodiscard]] Result<MeshTail> parse_mesh_tail(ByteView bytes, size_t lod_count);

/// Appends the tail. Returns the position in `out` at which the package's bulk data map anchors the Nanite pages.
size_t write_mesh_render_data(const MeshTail& tail, Bytes& out);

}  // namespace marl::uasset
