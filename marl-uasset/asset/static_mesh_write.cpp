/*
 * Turns a level of detail held in memory into the bytes of a cooked one, and computes the sections
 * and bounds that such a level needs. A new level is filled with its streams, given the storage
 * settings of an existing level by `copy_buffer_settings`, then passed to `build_lod_buffers`.
 * That function checks the level once, and the `put_` helpers after it rely on the check and have
 * no error path. The order of their calls is the file layout.
 */
#include "marl-uasset/asset/static_mesh_write.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-uasset/asset/mesh_fields.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "StaticMesh (écriture)";
// With 65535 vertices the highest index is 65534, so 16-bit buffers never hold 0xFFFF. One vertex
// more switches to 32 bits.
constexpr size_t min_vertices_for_32_bit_indices = 0x10000;
// Packed components run from -127 to 127, symmetric about zero; -128 is not produced.
constexpr int8_t packed_one = 127;

using PackedBasis = std::array<int8_t, 8>;

// Refuses what the helpers below cannot express. They index each stream by vertex, take the last
// of `section_flags`, and write 8-bit tangents and float UVs only. A clear strip bit for wireframe
// or ray tracing would promise a buffer that is not written.
Result<> check_writable(const MeshLod& lod) {
    const auto is_per_vertex = [&](const auto& stream) { return stream.size() == lod.positions.size(); };
    if (!is_per_vertex(lod.normals) || !is_per_vertex(lod.tangents) || !std::ranges::all_of(lod.uvs, is_per_vertex) ||
        !(lod.colours.empty() || is_per_vertex(lod.colours))) {
        return invalid(what, "attributs de sommets de longueurs différentes");
    }
    const bool has_wireframe = !(lod.buffer_strip.global & StripFlags::editor_data);
    const bool has_ray_tracing = !(lod.buffer_strip.by_class & StripFlags::ray_tracing);
    if (lod.uvs.empty() || lod.uvs.size() > max_uv_channels || lod.high_precision_tangents || !lod.full_precision_uvs ||
        lod.section_flags.empty() || has_wireframe || has_ray_tracing) {
        return invalid(what, "cas non pris en charge (tangentes, UV, filaire, lancer de rayons)");
    }
    if (!lod.indices_are_vertices()) return invalid(what, "indice hors des sommets");
    return {};
}

/// What opens a vertex buffer, and again the array of its elements.
void put_size_and_count(Bytes& out, uint32_t element_size, size_t count) {
    put_u32(out, element_size);
    put_count(out, count);
}

void put_sections(Bytes& out, const MeshLod& lod) {
    put_count(out, lod.sections.size());
    for (size_t i = 0; i < lod.sections.size(); ++i) {
        put_record(out, lod.sections[i]);
        // With three sections and two flag entries, the sections take entries 0, 1 and 1. An empty
        // `section_flags` would make the subtraction wrap, which is why `check_writable` refuses
        // it.
        put_record(out, lod.section_flags[std::min(i, lod.section_flags.size() - 1)]);
    }
}

void put_positions(Bytes& out, const MeshLod& lod) {
    put_size_and_count(out, sizeof(Vec3f), lod.positions.size());
    // Repeated on purpose: the first pair belongs to the vertex buffer, the second to its array.
    put_size_and_count(out, sizeof(Vec3f), lod.positions.size());
    put_bytes(out, raw_bytes(lod.positions));
}

// Tangent first, then normal. The bitangent's sign goes in the last byte, beside the normal, and
// the tangent's own fourth byte is fixed at 127. Clamping comes before scaling, so a component of
// 1.5 gives 127 instead of overflowing the byte. A sign of 0 counts as positive.
PackedBasis pack_basis(const Float4& tangent, Vec3f normal) {
    const auto pack = [](float value) { return round_to<int8_t>(clamp(value, -1, 1) * packed_one); };
    return {pack(tangent[0]), pack(tangent[1]), pack(tangent[2]), packed_one,
            pack(normal.x),   pack(normal.y),   pack(normal.z),   pack(tangent[3] < 0 ? -1 : 1)};
}

void put_vertex_attributes(Bytes& out, const MeshLod& lod) {
    const size_t count = lod.positions.size();
    put_record(out, lod.vertex_strip);
    put_count(out, lod.uvs.size());
    put_count(out, count);
    put_u32(out, lod.full_precision_uvs);
    put_u32(out, lod.high_precision_tangents);

    put_size_and_count(out, sizeof(PackedBasis), count);
    for (size_t i = 0; i < count; ++i) put_record(out, pack_basis(lod.tangents[i], lod.normals[i]));

    // UVs are interleaved by vertex, though `uvs` is held by channel. Three vertices with two
    // channels give a count of 6, in the order v0c0, v0c1, v1c0, v1c1, v2c0, v2c1.
    put_size_and_count(out, sizeof(Vec2f), count * lod.uvs.size());
    for (size_t i = 0; i < count; ++i) {
        for (const auto& channel : lod.uvs) put_record(out, channel[i]);
    }
}

void put_colours(Bytes& out, const MeshLod& lod) {
    put_record(out, lod.colour_strip);
    put_size_and_count(out, sizeof(uint32_t), lod.colours.size());
    // Without colours the buffer ends at its first size and count; the array's own pair is left
    // out too.
    if (lod.colours.empty()) return;
    put_size_and_count(out, sizeof(uint32_t), lod.colours.size());
    for (const uint32_t colour : lod.colours) put_u32(out, swap_red_and_blue(colour));
}

/// Returns the bytes that the indices take.
size_t write_index_buffer(Bytes& out, std::span<const uint32_t> indices, bool is_32_bit) {
    const size_t byte_count = indices.size() * (is_32_bit ? 4 : 2);
    put_u32(out, is_32_bit);
    // The array is one of bytes, so the count is in bytes: six 16-bit indices give 12.
    put_size_and_count(out, 1, byte_count);
    if (is_32_bit) {
        put_bytes(out, raw_bytes(indices));
    } else {
        // The narrowing loses nothing, as 16 bits are chosen only below 65536 vertices and every
        // index is a vertex.
        for (const uint32_t index : indices) put_u16(out, static_cast<uint16_t>(index));
    }
    put_u32(out, false);  // The game need not widen them.
    return byte_count;
}

/// The depth-only and reversed buffers are left empty. Returns the bytes that the indices take.
size_t put_index_buffers(Bytes& out, const MeshLod& lod) {
    const bool is_32_bit = lod.positions.size() >= min_vertices_for_32_bit_indices;
    const size_t byte_count = write_index_buffer(out, lod.indices, is_32_bit);
    // An empty buffer still writes its width flag, size and count. One is due for the depth-only
    // indices, and two more unless the strip flags leave out the reversed ones.
    const int empty_buffers = lod.buffer_strip.by_class & StripFlags::reversed_indices ? 1 : 3;
    for (int i = 0; i < empty_buffers; ++i) write_index_buffer(out, {}, is_32_bit);
    return byte_count;
}

void put_empty_samplers(Bytes& out, size_t section_count) {
    // The bound is inclusive: two sections give three samplers, each of two empty arrays and a
    // zero.
    for (size_t i = 0; i <= section_count; ++i) {
        put_count(out, 0);
        put_count(out, 0);
        put_f32(out, 0);
    }
}

// The first total covers indices, vertices and colours, without the buffers' headers. For 100
// vertices with one UV channel, no colours and 300 16-bit indices it is 600 + 100 * (12 + 8 + 8) =
// 3400.
void put_buffer_sizes(Bytes& out, const MeshLod& lod, size_t index_bytes) {
    const size_t vertex_bytes =
        lod.positions.size() * (sizeof(Vec3f) + sizeof(PackedBasis) + sizeof(Vec2f) * lod.uvs.size());
    put_u32(out, static_cast<uint32_t>(index_bytes + vertex_bytes + raw_bytes(lod.colours).size()));
    put_u32(out, 0);  // Depth-only indices.
    put_u32(out, 0);  // Reversed indices.
}

}  // namespace

// Extents of 10 and 4 triangles give first indices 0 and 30. The index list must hold the
// triangles in the same order as `extents`.
std::vector<MeshSection> write_mesh_sections(std::span<const SectionExtent> extents) {
    std::vector<MeshSection> sections;
    uint32_t first_index = 0;
    for (const auto& [material, triangles, min_vertex, max_vertex] : extents) {
        sections.push_back({material, first_index, triangles, min_vertex, max_vertex});
        first_index += 3 * triangles;
    }
    return sections;
}

MeshBounds compute_mesh_bounds(std::span<const Vec3f> positions) {
    constexpr double largest = std::numeric_limits<double>::max();
    Vec3 low{largest, largest, largest};
    Vec3 high = -low;
    for (const Vec3f position : positions) {
        for (size_t axis = 0; axis < 3; ++axis) {
            low[axis] = min_of(low[axis], position[axis]);
            high[axis] = max_of(high[axis], position[axis]);
        }
    }
    const Vec3 extent = (high - low) / 2;
    // The sphere passes through the box's corners and is not fitted to the points: half extents of
    // 3, 4 and 0 give a radius of 5.
    return {(low + high) / 2, extent, length(extent)};
}

// Needed before `build_lod_buffers`, because a default `MeshLod` is refused: it has no section
// flags and does not ask for full-precision UVs. The streams and sections of `to` are untouched.
void copy_buffer_settings(const MeshLod& from, MeshLod& to) {
    to.section_flags = from.section_flags;
    to.lod_strip = from.lod_strip;
    to.buffer_strip = from.buffer_strip;
    to.vertex_strip = from.vertex_strip;
    to.colour_strip = from.colour_strip;
    to.full_precision_uvs = from.full_precision_uvs;
    to.high_precision_tangents = from.high_precision_tangents;
}

Result<> build_lod_buffers(const MeshLod& lod, const MeshBounds& bounds, Bytes& out) {
    // Comes before the first append, so that a refused level leaves `out` unchanged.
    MARL_TRY(check_writable(lod));
    put_record(out, lod.lod_strip);
    put_sections(out, lod);
    // The caller's bounds are written; `lod.source_bounds` is not used.
    put_record(out, bounds);
    put_f32(out, 0);      // Largest deviation.
    put_u32(out, false);  // Not cooked out.
    put_u32(out, true);   // Inline.
    put_u32(out, false);  // No ray-tracing geometry.
    put_record(out, lod.buffer_strip);
    put_positions(out, lod);
    put_vertex_attributes(out, lod);
    put_colours(out, lod);
    const size_t index_bytes = put_index_buffers(out, lod);
    put_empty_samplers(out, lod.sections.size());
    put_buffer_sizes(out, lod, index_bytes);
    return {};
}

}  // namespace marl::uasset
