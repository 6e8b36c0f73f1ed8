#pragma once

// New levels of detail for a copy of one of the game's meshes. Its native data becomes: the template's bytes up to
// `lod_count_offset`, the number of levels as a u32, each level by `build_lod_buffers`, then `write_mesh_render_data`.

#include "marl-uasset/asset/static_mesh_tail.hpp"

namespace marl::uasset {

struct SectionExtent {
    uint32_t material_index = 0;
    uint32_t num_triangles = 0;
    uint32_t min_vertex_index = 0;
    uint32_t max_vertex_index = 0;
};

/// Sections whose triangles follow one another in the index list.
[[nodiscard]] std::vector<MeshSection> write_mesh_sections(std::span<const SectionExtent> extents);

/// NaN coordinates are ignored. Without any position the extents are negative infinity.
[[nodiscard]] MeshBounds compute_mesh_bounds(std::span<const Vec3f> positions);

/// Gives `to` the strip flags, the precisions and the section flags of `from`.
void copy_buffer_settings(const MeshLod& from, MeshLod& to);

/// Appends one level, or nothing when it is refused. Its settings must ask for packed tangents and full-precision UVs,
/// and for no wireframe or ray-tracing buffer. Sections beyond `section_flags` take the last flags.
[[nodiscard]] Result<> build_lod_buffers(const MeshLod& lod, const MeshBounds& bounds, Bytes& out);

}  // namespace marl::uasset
