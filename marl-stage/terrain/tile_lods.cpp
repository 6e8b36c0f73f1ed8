/*
 * Makes the coarser levels of a tile by choosing among the full mesh's vertices. The simplifier
 * sees a copy of the positions with scaled heights, while `build_lod` copies the vertices it chose
 * from the full mesh, so real heights and all attributes survive. Each level starts from the full
 * mesh and not from the level before, so errors don't add up.
 */
#include "marl-stage/terrain/tile_lods.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-stage/corridor/numbering.hpp"
#include "marl-stage/terrain/simplify.hpp"
#include "marl-stage/terrain/tiles.hpp"
#include "marl-uasset/asset/static_mesh_write.hpp"

namespace marl::stage {
namespace {

using uasset::MeshLod;
using uasset::MeshSection;

struct Reduction {
    double ratio;  ///< Of the triangles to keep.
    float height_error_cm;
};

/// By level of detail. Rock stands against the sky, so it lags one level behind.
constexpr std::array<Reduction, 3> reductions = {{{1.0, 0}, {0.5, 25}, {0.25, 80}}};

// `level` must be at least 1, as rock and bank take the reduction before it: at level 1 they stay
// whole, at level 2 they get a ratio of 0.5 and 25 cm where other slots get 0.25 and 80 cm.
std::vector<uint32_t> reduce_section(const MeshLod& full, std::span<const Vec3f> flattened, const MeshSection& section,
                                     size_t level) {
    const auto slot = static_cast<MaterialSlot>(section.material_index);
    const Reduction reduction =
        reductions[slot == MaterialSlot::Rock || slot == MaterialSlot::Bank ? level - 1 : level];
    const auto indices = std::span(full.indices).subspan(section.first_index, 3 * size_t{section.num_triangles});
    if (reduction.ratio < 1) {
        // A target of 250 triangles out of 1000 at a ratio of 0.25. Three triangles would round
        // down to 0, hence the minimum of 1. The height error is scaled like the flattened heights
        // it is compared with.
        const size_t triangles = std::max<size_t>(floor_to<size_t>(reduction.ratio * section.num_triangles), 1);
        std::vector<uint32_t> reduced =
            simplify_indices(indices, flattened, 3 * triangles, reduction.height_error_cm * simplifier_height_scale);
        // When nothing is left, the section keeps all its triangles rather than leaving a hole.
        if (!reduced.empty()) return reduced;
    }
    return {indices.begin(), indices.end()};
}

// `to` must already have as many uv channels as `from`.
void copy_vertex(const MeshLod& from, uint32_t vertex, MeshLod& to) {
    to.positions.push_back(from.positions[vertex]);
    to.normals.push_back(from.normals[vertex]);
    to.tangents.push_back(from.tangents[vertex]);
    if (!from.colours.empty()) to.colours.push_back(from.colours[vertex]);
    for (size_t channel = 0; channel < from.uvs.size(); ++channel) to.uvs[channel].push_back(from.uvs[channel][vertex]);
}

MeshLod build_lod(const MeshLod& full, std::span<const Vec3f> flattened, size_t level) {
    MeshLod lod;
    uasset::copy_buffer_settings(full, lod);
    lod.source_bounds = full.source_bounds;
    lod.uvs.resize(full.uvs.size());

    std::vector<uasset::SectionExtent> extents;
    for (const MeshSection& section : full.sections) {
        const std::vector<uint32_t> indices = reduce_section(full, flattened, section, level);
        const auto first = static_cast<uint32_t>(lod.positions.size());
        // Starts anew for each section, so sections share no vertex and each owns one unbroken
        // range. Vertices 7, 9, 7 with `first` at 50 become 50, 51, 50, and two are copied.
        Numbering numbering;
        for (const uint32_t vertex : indices) {
            const auto [number, is_new] = numbering.add(vertex);
            if (is_new) copy_vertex(full, vertex, lod);
            lod.indices.push_back(first + number);
        }
        extents.push_back({section.material_index, static_cast<uint32_t>(indices.size() / 3), first,
                           static_cast<uint32_t>(lod.positions.size() - 1)});
    }
    lod.sections = uasset::write_mesh_sections(extents);
    return lod;
}

}  // namespace

std::vector<MeshLod> build_lods(const MeshLod& full) {
    // Same order and length as the full positions, so an index into one is valid in the other.
    std::vector<Vec3f> flattened = full.positions;
    for (Vec3f& position : flattened) position.z *= simplifier_height_scale;

    std::vector<MeshLod> lods;
    lods.push_back(full);
    for (size_t level = 1; level < reductions.size(); ++level) lods.push_back(build_lod(full, flattened, level));
    return lods;
}

}  // namespace marl::stage
