#pragma once

// The native data of a cooked StaticMesh export, which is what follows its properties: a header, the levels of detail,
// then a tail (see static_mesh_tail.hpp). Only meshes that keep their levels inside the export are read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "marl-base/cursor.hpp"
#include "marl-base/vec.hpp"

namespace marl::uasset {

using Float4 = std::array<float, 4>;

/// Centimetres.
struct MeshBounds {
    Vec3 origin{};
    Vec3 box_extent{};
    double sphere_radius = 0;

    bool operator==(const MeshBounds&) const = default;
};

/// What the cooker left out of a block of data.
struct StripFlags {
    uint8_t global = 0;
    uint8_t by_class = 0;

    static constexpr uint8_t editor_data = 1;        ///< In `global`.
    static constexpr uint8_t audio_visual_data = 2;  ///< In `global`.
    static constexpr uint8_t distance_field = 1;     ///< In `by_class` of the tail.
    static constexpr uint8_t card_data = 2;          ///< In `by_class` of the tail.
    static constexpr uint8_t reversed_indices = 4;   ///< In `by_class` of a level's buffers.
    static constexpr uint8_t ray_tracing = 8;        ///< In `by_class` of a level's buffers.

    bool operator==(const StripFlags&) const = default;
};

struct MeshSection {
    uint32_t material_index = 0;
    uint32_t first_index = 0;
    uint32_t num_triangles = 0;
    uint32_t min_vertex_index = 0;
    uint32_t max_vertex_index = 0;

    bool operator==(const MeshSection&) const = default;
};

/// Five flag words, kept as they are stored.
using SectionFlags = std::array<uint8_t, 20>;

/// One level of detail. After a read every stream has one element a vertex (`colours` may be empty), every index is a
/// vertex, and every section lies within `indices`.
struct MeshLod {
    std::vector<MeshSection> sections{};
    std::vector<Vec3f> positions{};  ///< Centimetres.
    std::vector<Vec3f> normals{};
    std::vector<Float4> tangents{};         ///< The fourth number is the sign of the bitangent.
    std::vector<std::vector<Vec2f>> uvs{};  ///< By channel, 1 to 8 of them.
    std::vector<uint32_t> colours{};        ///< R in the low byte, then G, B, A.
    std::vector<uint32_t> indices{};        ///< Three a triangle.

    // How the level is stored. A new level takes these from a level of the game: see `copy_buffer_settings`.
    std::vector<SectionFlags> section_flags{};
    StripFlags lod_strip{};
    StripFlags buffer_strip{};
    StripFlags vertex_strip{};
    StripFlags colour_strip{};
    bool full_precision_uvs = false;
    bool high_precision_tangents = false;

    // Read, but not written.
    MeshBounds source_bounds{};
    std::array<uint32_t, 3> buffer_sizes{};

    [[nodiscard]] bool indices_are_vertices() const;
};

inline constexpr size_t max_uv_channels = 8;

struct LodRange {
    size_t start = 0;
    size_t end = 0;
};

/// Offsets count from the start of the native data.
struct CookedMesh {
    std::vector<MeshLod> lods;
    std::vector<LodRange> lod_ranges;
    size_t lod_count_offset = 0;

    /// Where the levels end and the tail starts.
    [[nodiscard]] size_t tail_offset() const {
        return lod_ranges.empty() ? lod_count_offset + sizeof(uint32_t) : lod_ranges.back().end;
    }
};

/// The header and every level. The tail is not looked at.
[[nodiscard]] Result<CookedMesh> read_static_mesh(ByteView native_data);

/// The most detailed level alone.
[[nodiscard]] Result<MeshLod> read_first_lod(ByteView native_data);

/// Returns the number of levels, and leaves the cursor at the first.
[[nodiscard]] Result<size_t> read_static_mesh_header(Cursor& cursor);
[[nodiscard]] Result<MeshLod> read_static_mesh_lod(Cursor& cursor);

}  // namespace marl::uasset
