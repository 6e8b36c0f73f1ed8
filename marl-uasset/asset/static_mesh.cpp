/*
 * Decodes the native data of a cooked static mesh with one cursor that only moves forward. The
 * header gives the number of LODs, and each LOD is then read field by field in its stored order,
 * so even data nobody keeps must be measured to find where the next field starts. What is read
 * early governs what comes later: the positions set the vertex count for the other vertex arrays,
 * the sections are checked against the indices, and the strip flags tell which buffers follow. The
 * first field that does not fit ends the whole read with an error.
 */
#include "marl-uasset/asset/static_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "marl-uasset/asset/mesh_fields.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "StaticMesh";
constexpr size_t max_vertices = 1 << 24;
// LODs vary in size, so read_count gets a lower bound as their element size. The section count,
// the bounds and MaxDeviation alone take 4 + 56 + 4 = 64 bytes.
constexpr size_t min_lod_size = 64;
constexpr size_t guid_size = 16;
constexpr size_t ray_tracing_header_size = 24;

/// Elements that are stored in one run, after their size and their number.
struct BulkArray {
    size_t count = 0;
    // A view into the data under the cursor, which must outlive it.
    ByteView bytes;

    // The offset counts in units of T, whatever element size was stored, and `index` is not
    // checked: callers keep it below `count` and choose a T of the right width.
    template <class T>
    [[nodiscard]] T at(size_t index) const {
        return load<T>(bytes.data() + index * sizeof(T));
    }
};

// The stored element size must match even when the array is empty, since the elements are later
// loaded as a type of that size.
Result<BulkArray> read_bulk_array(Cursor& cursor, size_t element_size, std::string_view label) {
    MARL_TRY(const auto stored_size, cursor.read_u32(label));
    if (stored_size != element_size) return invalid(what, "{} : taille d'élément {}", label, stored_size);
    MARL_TRY(const auto count, cursor.read_count(element_size, label));
    MARL_TRY(const auto bytes, cursor.take(count * element_size, label));
    return BulkArray{count, bytes};
}

// Callers may index the result up to `vertex_count` without a further check.
Result<BulkArray> read_vertex_array(Cursor& cursor, size_t element_size, size_t vertex_count, std::string_view label) {
    MARL_TRY(const auto array, read_bulk_array(cursor, element_size, label));
    if (array.count != vertex_count) return invalid(what, "{} : {} pour {}", label, array.count, vertex_count);
    return array;
}

// Unlike a bulk array, such an array stores only its number of elements, so the caller must know
// their size.
Result<> skip_array(Cursor& cursor, size_t element_size, std::string_view label) {
    MARL_TRY(const auto count, cursor.read_count(element_size, label));
    return cursor.skip(count * element_size, label);
}

// Indices are stored as an array of single bytes, and the leading flag tells their width: 12 bytes
// are six 16-bit indices or three 32-bit ones. Both widths come out as 32-bit values.
Result<std::vector<uint32_t>> read_index_buffer(Cursor& cursor, std::string_view label) {
    MARL_TRY(const bool is_32_bit, read_mesh_bool(cursor, label));
    MARL_TRY(const auto element_size, cursor.read_u32(label));
    // An empty buffer may have any element size, even 0, which is raised to 1 for read_count.
    MARL_TRY(const auto byte_count, cursor.read_count(std::max(element_size, 1u), label));
    if (byte_count != 0 && element_size != 1) return invalid(what, "{} : taille d'élément {}", label, element_size);
    MARL_TRY(const auto bytes, cursor.take(byte_count, label));
    // Read only to check it and to move past it; the width comes from the first flag.
    MARL_TRY(read_mesh_bool(cursor, "bShouldExpandTo32Bit"));

    const BulkArray stored{byte_count / (is_32_bit ? 4 : 2), bytes};
    std::vector<uint32_t> indices(stored.count);
    for (size_t i = 0; i < stored.count; ++i) {
        indices[i] = is_32_bit ? stored.at<uint32_t>(i) : stored.at<uint16_t>(i);
    }
    return indices;
}

// Decodes a 16-bit float: a sign bit, 5 bits of exponent with a bias of 15, and 10 bits of
// mantissa. The 25 is the bias plus the 10 mantissa bits, as 1024 stands for the implicit leading
// 1. For 0xC100 the exponent is 16 and the mantissa 256, so 1280 × 2^-9 = 2.5, and the sign makes
// it -2.5.
float widen_half(uint16_t half) {
    using Limits = std::numeric_limits<float>;
    const int exponent = half >> 10 & 0x1F;
    const auto mantissa = static_cast<float>(half & 0x3FF);
    float magnitude = std::ldexp(1024 + mantissa, exponent - 25);
    // Exponent 0 has no implicit 1: it holds zero and the subnormals, in steps of 2^-24.
    if (exponent == 0) magnitude = std::ldexp(mantissa, -24);
    if (exponent == 0x1F) magnitude = mantissa == 0 ? Limits::infinity() : Limits::quiet_NaN();
    return half & 0x8000 ? -magnitude : magnitude;
}

// The flags follow each section in the data but go to a list of their own, where the same index
// belongs to the same section.
Result<> read_sections(Cursor& cursor, MeshLod& lod) {
    MARL_TRY(const auto count, cursor.read_count(sizeof(MeshSection) + sizeof(SectionFlags), "Sections"));
    for (size_t i = 0; i < count; ++i) {
        MARL_TRY(const auto section, read_record<MeshSection, uint32_t>(cursor, "section"));
        MARL_TRY(const auto flags, cursor.read<SectionFlags>("drapeaux de section"));
        lod.sections.push_back(section);
        lod.section_flags.push_back(flags);
    }
    return {};
}

// The steps that follow expect the buffers right behind these fields, so a LOD that was stripped,
// cooked out or stored elsewhere is refused. Both flags are read before the test because the
// message quotes them.
Result<> require_inline_buffers(Cursor& cursor, StripFlags lod_strip) {
    MARL_TRY(const bool cooked_out, read_mesh_bool(cursor, "bIsLODCookedOut"));
    MARL_TRY(const bool inlined, read_mesh_bool(cursor, "bInlined"));
    if ((lod_strip.global & StripFlags::audio_visual_data) || cooked_out || !inlined) {
        return invalid(what, "LOD hors de l'export (retiré {}, en ligne {})", cooked_out, inlined);
    }
    return {};
}

// The stride and the count are stored twice, here and again at the head of the array, and must
// agree. From here on, the size of `positions` is the vertex count that the other vertex data must
// match.
Result<> read_positions(Cursor& cursor, MeshLod& lod) {
    MARL_TRY(const auto stride, cursor.read_u32("positions"));
    MARL_TRY(const auto count, cursor.read_u32("positions"));
    if (stride != sizeof(Vec3f) || count > max_vertices) {
        return invalid(what, "positions : pas {}, {} sommets", stride, count);
    }
    MARL_TRY(const auto stored, read_vertex_array(cursor, sizeof(Vec3f), count, "positions"));
    lod.positions.resize(count);
    for (size_t i = 0; i < count; ++i) lod.positions[i] = stored.at<Vec3f>(i);
    return {};
}

/// A vertex has two vectors of four normalised integers: the tangent, then the normal and the sign of the bitangent.
template <class Component>
Result<> read_tangent_bases(Cursor& cursor, MeshLod& lod) {
    using Basis = std::array<Component, 8>;
    const size_t count = lod.positions.size();
    MARL_TRY(const auto stored, read_vertex_array(cursor, sizeof(Basis), count, "tangentes"));
    lod.tangents.resize(count);
    lod.normals.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const auto unit = [basis = stored.template at<Basis>(i)](size_t component) {
            // Dividing by the largest value maps 127 to 1 and -127 to -1 for 8-bit components;
            // -128 gives about -1.008.
            return static_cast<float>(basis[component]) / std::numeric_limits<Component>::max();
        };
        // Component 7, stored with the normal, is the sign of the bitangent and becomes the
        // tangent's w. Component 3 is dropped.
        lod.tangents[i] = {unit(0), unit(1), unit(2), unit(7)};
        lod.normals[i] = {unit(4), unit(5), unit(6)};
    }
    return {};
}

Result<> read_uvs(Cursor& cursor, size_t channels, MeshLod& lod) {
    using Halves = std::array<uint16_t, 2>;
    const size_t count = lod.positions.size();
    // The array counts UV pairs and not vertices, and may be padded, so its length is checked
    // below rather than by read_vertex_array.
    MARL_TRY(const auto stored, read_bulk_array(cursor, lod.full_precision_uvs ? sizeof(Vec2f) : sizeof(Halves), "UV"));
    // The cooker may pad an odd number of channels with one more vertex.
    const bool padded = channels % 2 == 1 && stored.count == channels * (count + 1);
    if (stored.count != channels * count && !padded) {
        return invalid(what, "UV : {} pour {} × {}", stored.count, count, channels);
    }
    const auto uv = [&](size_t index) {
        if (lod.full_precision_uvs) return stored.at<Vec2f>(index);
        const auto [u, v] = stored.at<Halves>(index);
        return Vec2f{widen_half(u), widen_half(v)};
    };
    lod.uvs.assign(channels, std::vector<Vec2f>(count));
    // The channels of a vertex lie side by side. With 2 channels, element 5 is channel 1 of vertex
    // 2. The loop stops before the padding.
    for (size_t i = 0; i < channels * count; ++i) lod.uvs[i % channels][i / channels] = uv(i);
    return {};
}

Result<> read_vertex_attributes(Cursor& cursor, MeshLod& lod) {
    MARL_TRY(lod.vertex_strip, read_strip_flags(cursor, "drapeaux des sommets"));
    MARL_TRY(const auto channels, cursor.read_u32("NumTexCoords"));
    MARL_TRY(const auto count, cursor.read_u32("NumVertices"));
    MARL_TRY(lod.full_precision_uvs, read_mesh_bool(cursor, "UseFullPrecisionUVs"));
    MARL_TRY(lod.high_precision_tangents, read_mesh_bool(cursor, "UseHighPrecisionTangentBasis"));
    // At least one channel is required, since read_uvs divides by their number.
    if (channels < 1 || channels > max_uv_channels || count != lod.positions.size()) {
        return invalid(what, "sommets : {} canaux d'UV, {} sommets pour {}", channels, count, lod.positions.size());
    }
    MARL_TRY(lod.high_precision_tangents ? read_tangent_bases<int16_t>(cursor, lod)
                                         : read_tangent_bases<int8_t>(cursor, lod));
    return read_uvs(cursor, channels, lod);
}

// A count of 0 means that no array follows, and `colours` stays empty. Otherwise there must be one
// colour for each position. Stored as 0xFF112233, a colour becomes 0xFF332211, with red in the low
// byte.
Result<> read_colours(Cursor& cursor, MeshLod& lod) {
    MARL_TRY(lod.colour_strip, read_strip_flags(cursor, "drapeaux des couleurs"));
    MARL_TRY(cursor.read_u32("couleurs"));  // The stride.
    MARL_TRY(const auto count, cursor.read_u32("couleurs"));
    if (count == 0) return {};
    MARL_TRY(const auto stored, read_vertex_array(cursor, sizeof(uint32_t), lod.positions.size(), "couleurs"));
    lod.colours.resize(stored.count);
    for (size_t i = 0; i < stored.count; ++i) lod.colours[i] = swap_red_and_blue(stored.at<uint32_t>(i));
    return {};
}

// Once this succeeds, each index can be used on `positions` and each section's range on `indices`.
// The sections must have been read before.
Result<> read_triangles(Cursor& cursor, MeshLod& lod) {
    MARL_TRY(lod.indices, read_index_buffer(cursor, "indices"));
    if (!lod.indices_are_vertices()) return invalid(what, "indice hors des sommets");
    for (const MeshSection& section : lod.sections) {
        // Computed in 64 bits, as 1,500,000,000 triangles would make 4,500,000,000 indices and
        // wrap around in 32.
        const uint64_t end = section.first_index + 3 * uint64_t{section.num_triangles};
        if (end > lod.indices.size()) {
            return invalid(what, "section au-delà des indices ({} > {})", end, lod.indices.size());
        }
    }
    return {};
}

// A set strip bit means that the buffer was left out of the data. Only the depth indices are
// present in every case. The buffers are decoded and thrown away, because their length is known
// only from their own fields.
Result<> skip_secondary_indices(Cursor& cursor, StripFlags buffer_strip) {
    const bool has_reversed = !(buffer_strip.by_class & StripFlags::reversed_indices);
    if (has_reversed) MARL_TRY(read_index_buffer(cursor, "indices inversés"));
    MARL_TRY(read_index_buffer(cursor, "indices de profondeur"));
    if (has_reversed) MARL_TRY(read_index_buffer(cursor, "indices de profondeur inversés"));
    if (!(buffer_strip.global & StripFlags::editor_data)) MARL_TRY(read_index_buffer(cursor, "indices filaires"));
    return {};
}

Result<> skip_ray_tracing(Cursor& cursor, StripFlags buffer_strip) {
    if (buffer_strip.by_class & StripFlags::ray_tracing) return {};
    MARL_TRY(cursor.skip(ray_tracing_header_size, "en-tête du lancer de rayons"));
    // An element size of 0 is raised to 1 for read_count only; the skip then covers no bytes.
    MARL_TRY(const auto element_size, cursor.read_u32("lancer de rayons"));
    MARL_TRY(const auto count, cursor.read_count(std::max(element_size, 1u), "lancer de rayons"));
    return cursor.skip(count * element_size, "lancer de rayons");
}

/// The tables that pick a triangle by area: one for each section, and one for the whole level.
Result<> skip_samplers(Cursor& cursor, size_t section_count) {
    // The bound is inclusive to take in the table of the whole level: 2 sections make 3 rounds.
    for (size_t i = 0; i <= section_count; ++i) {
        MARL_TRY(skip_array(cursor, 4, "Prob"));
        MARL_TRY(skip_array(cursor, 4, "Alias"));
        MARL_TRY(cursor.read_f32("TotalWeight"));
    }
    return {};
}

}  // namespace

// True for a LOD without indices.
bool MeshLod::indices_are_vertices() const {
    return std::ranges::all_of(indices, [&](uint32_t index) { return index < positions.size(); });
}

// Leaves the cursor right after the LOD count, which must stay the last field read here:
// read_static_mesh works out the position of the count from it.
Result<size_t> read_static_mesh_header(Cursor& cursor) {
    MARL_TRY(const bool has_guid, read_mesh_bool(cursor, "bHasGuid"));
    if (has_guid) MARL_TRY(cursor.skip(guid_size, "Guid"));
    MARL_TRY(cursor.skip(sizeof(StripFlags), "drapeaux"));
    MARL_TRY(const bool cooked, read_mesh_bool(cursor, "bCooked"));
    if (!cooked) return invalid(what, "maillage non cuit");
    MARL_TRY(cursor.skip(2 * sizeof(int32_t), "BodySetup, NavCollision"));
    MARL_TRY(cursor.skip(guid_size, "LightingGuid"));
    MARL_TRY(skip_array(cursor, sizeof(int32_t), "Sockets"));
    return cursor.read_count(min_lod_size, "LODs");
}

// The order of the calls is that of the data and cannot be changed. The bare reads without a
// target check a field or step over it.
Result<MeshLod> read_static_mesh_lod(Cursor& cursor) {
    MeshLod lod;
    MARL_TRY(lod.lod_strip, read_strip_flags(cursor, "drapeaux du LOD"));
    MARL_TRY(read_sections(cursor, lod));
    MARL_TRY(lod.source_bounds, read_record<MeshBounds, double>(cursor, "SourceMeshBounds"));
    MARL_TRY(cursor.read_f32("MaxDeviation"));
    MARL_TRY(require_inline_buffers(cursor, lod.lod_strip));
    // Not kept: skip_ray_tracing relies on the strip flags to know whether such data follows.
    MARL_TRY(read_mesh_bool(cursor, "bHasRayTracingGeometry"));
    MARL_TRY(lod.buffer_strip, read_strip_flags(cursor, "drapeaux des tampons"));
    MARL_TRY(read_positions(cursor, lod));
    MARL_TRY(read_vertex_attributes(cursor, lod));
    MARL_TRY(read_colours(cursor, lod));
    MARL_TRY(read_triangles(cursor, lod));
    MARL_TRY(skip_secondary_indices(cursor, lod.buffer_strip));
    MARL_TRY(skip_ray_tracing(cursor, lod.buffer_strip));
    MARL_TRY(skip_samplers(cursor, lod.sections.size()));
    MARL_TRY(lod.buffer_sizes, read_record<decltype(lod.buffer_sizes), uint32_t>(cursor, "tailles des tampons"));
    return lod;
}

// Each range runs from the first byte of a LOD to just past its last, so it starts where the one
// before ended, and has the same index as its LOD. A mesh without LODs gives empty lists, and
// bytes after the last LOD are not looked at.
Result<CookedMesh> read_static_mesh(ByteView native_data) {
    Cursor cursor{native_data};
    MARL_TRY(const auto lod_count, read_static_mesh_header(cursor));
    // The count is a u32 that was just read, so it starts 4 bytes before the cursor.
    CookedMesh mesh{.lod_count_offset = cursor.pos - sizeof(uint32_t)};
    for (size_t i = 0; i < lod_count; ++i) {
        const size_t start = cursor.pos;
        MARL_TRY(auto lod, read_static_mesh_lod(cursor));
        mesh.lods.push_back(std::move(lod));
        mesh.lod_ranges.push_back({start, cursor.pos});
    }
    return mesh;
}

// Stops after the first LOD, so later ones are neither decoded nor checked. Here a mesh without
// LODs is an error, as there is nothing to return.
Result<MeshLod> read_first_lod(ByteView native_data) {
    Cursor cursor{native_data};
    MARL_TRY(const auto lod_count, read_static_mesh_header(cursor));
    if (lod_count == 0) return invalid(what, "aucun LOD");
    return read_static_mesh_lod(cursor);
}

}  // namespace marl::uasset
