/*
 * Packs one tile's sections into a single mesh in single precision, with positions relative to the
 * tile's centre. `pack_tile` appends the vertices and indices slot by slot, then writes the
 * section table, and only then derives the texture densities and tangent signs, which read the
 * finished streams. All vertex streams grow together, one entry a vertex, so one index serves them
 * all.
 */
#include "marl-stage/terrain/tile_geometry.hpp"

#include <cmath>

#include "marl-base/math.hpp"
#include "marl-uasset/asset/static_mesh_write.hpp"

namespace marl::stage {
namespace {

using uasset::MeshLod;
using uasset::MeshSection;

// Follows the vertex's own channels and holds the mirrored third one; being the last, it also
// fixes the number of channels.
constexpr size_t mirror_channel = 4;
// Below this, a uv area or determinant counts as zero and isn't divided by.
constexpr double negligible_uv_area = 1e-12;

// Halfway between the lowest and the highest vertex, in whole centimetres: 120 and 421 give 270.5,
// rounded to 271. Needs at least one vertex, as the two infinities have no middle.
double middle_height(const TileSections& sections) {
    double lowest = infinity;
    double highest = -infinity;
    for (const TileSection& section : sections) {
        for (const SectionVertex& corner : section.vertices) {
            lowest = min_of(lowest, corner.vertex.position.z);
            highest = max_of(highest, corner.vertex.position.z);
        }
    }
    return std::round((lowest + highest) / 2);
}

// The channels are resized, not just reserved, because `add_vertex` reaches them by index.
void reserve_streams(MeshLod& mesh, const TileSections& sections) {
    size_t vertices = 0;
    size_t indices = 0;
    for (const TileSection& section : sections) {
        vertices += section.vertices.size();
        indices += section.indices.size();
    }
    mesh.indices.reserve(indices);
    mesh.positions.reserve(vertices);
    mesh.normals.reserve(vertices);
    mesh.tangents.reserve(vertices);
    mesh.colours.reserve(vertices);
    mesh.uvs.resize(mirror_channel + 1);
    for (auto& channel : mesh.uvs) channel.reserve(vertices);
}

void add_vertex(MeshLod& mesh, const SectionVertex& source, Vec3 centre) {
    const GameVertex& vertex = source.vertex;
    const Vec3f tangent = narrow(vertex.tangent);
    // Subtracted in double precision, then narrowed: near 300000 cm a float moves in steps of
    // about 0.03 cm, near 10000 cm of about 0.001 cm.
    mesh.positions.push_back(narrow(vertex.position - centre));
    mesh.normals.push_back(narrow(vertex.normal));
    // The sign is provisional until `set_tangent_signs` has seen the triangles.
    mesh.tangents.push_back({tangent.x, tangent.y, tangent.z, 1});
    mesh.colours.push_back(vertex.colour);
    for (size_t channel = 0; channel < vertex.uv.size(); ++channel)
        mesh.uvs[channel].push_back(narrow(vertex.uv[channel]));
    // Mirrored, (0.3, 0.8) becomes (0.7, -0.8). Other vertices get zeros, which keeps the channel
    // as long as the rest.
    mesh.uvs[mirror_channel].push_back(source.mirror_uv2 ? narrow(Vec2{1 - vertex.uv[2].x, -vertex.uv[2].y}) : Vec2f{});
}

/// The two edges that leave the first corner of the triangle starting at `index`, in one of the mesh's streams.
template <class Value>
auto edges_at(const MeshLod& mesh, const std::vector<Value>& stream, size_t index) {
    const auto first = widen(stream[mesh.indices[index]]);
    return std::pair(widen(stream[mesh.indices[index + 1]]) - first, widen(stream[mesh.indices[index + 2]]) - first);
}

// Centimetres that one uv unit spans, averaged by area. A triangle with legs of 200 cm and uv legs
// of 0.5 has areas 20000 and 0.125, so the density is the root of 160000, or 400. A channel
// without area keeps 0, on which `set_materials` leaves the template's value.
std::array<float, 4> uv_densities(const MeshLod& mesh, const MeshSection& section) {
    double area = 0;
    std::array<double, 4> uv_areas{};
    for (size_t triangle = 0; triangle < section.num_triangles; ++triangle) {
        const size_t index = section.first_index + 3 * triangle;
        const auto [one, other] = edges_at(mesh, mesh.positions, index);
        area += length(cross(one, other)) / 2;
        for (size_t channel = 0; channel < uv_areas.size(); ++channel) {
            const auto [uv_one, uv_other] = edges_at(mesh, mesh.uvs[channel], index);
            // The absolute value lets mirrored triangles add to the area instead of cancelling
            // others.
            uv_areas[channel] += std::abs(cross(uv_one, uv_other)) / 2;
        }
    }
    std::array<float, 4> densities{};
    for (size_t channel = 0; channel < uv_areas.size(); ++channel) {
        if (uv_areas[channel] > negligible_uv_area)
            densities[channel] = static_cast<float>(std::sqrt(area / uv_areas[channel]));
    }
    return densities;
}

/// The sign says on which side of the tangent the first channel's v grows.
void set_tangent_signs(MeshLod& mesh) {
    std::vector<Vec3> bitangents(mesh.positions.size());
    for (size_t index = 0; index < mesh.indices.size(); index += 3) {
        const auto [uv_one, uv_other] = edges_at(mesh, mesh.uvs[0], index);
        const double determinant = cross(uv_one, uv_other);
        if (std::abs(determinant) < negligible_uv_area) continue;
        const auto [one, other] = edges_at(mesh, mesh.positions, index);
        // Solves the two edges for the direction in which v grows: with uv edges (1, 0) and (0, 1)
        // it is simply `other`. Each corner sums this over its triangles.
        const Vec3 bitangent = (other * uv_one.x - one * uv_other.x) / determinant;
        for (size_t corner = 0; corner < 3; ++corner) bitangents[mesh.indices[index + corner]] += bitangent;
    }
    for (size_t vertex = 0; vertex < bitangents.size(); ++vertex) {
        auto& [x, y, z, sign] = mesh.tangents[vertex];
        // A vertex whose triangles were all skipped has a zero sum and keeps the sign 1.
        if (dot(cross(widen(mesh.normals[vertex]), Vec3{x, y, z}), bitangents[vertex]) < 0) sign = -1;
    }
}

}  // namespace

// The tile of key 3 at 20000 cm spans 60000 to 80000 and is centred on 70000; key -1 is centred on
// -10000.
Tile pack_tile(const TileSections& sections, TileKey key, double size_cm) {
    Tile tile{.size = size_cm,
              .key = key,
              .centre = {(static_cast<double>(key.ix) + 0.5) * size_cm, (static_cast<double>(key.iy) + 0.5) * size_cm,
                         middle_height(sections)}};
    MeshLod& mesh = tile.geometry;
    reserve_streams(mesh, sections);

    std::vector<uasset::SectionExtent> extents;
    for (uint32_t slot = 0; slot < sections.size(); ++slot) {
        const TileSection& section = sections[slot];
        // An empty slot gets no section, but the others keep their slot number as material index.
        if (section.indices.empty()) continue;
        const auto first = static_cast<uint32_t>(mesh.positions.size());
        for (const SectionVertex& vertex : section.vertices) add_vertex(mesh, vertex, tile.centre);
        // A section's indices count from its own first vertex; after 100 vertices of earlier
        // sections, its 0 becomes 100.
        for (const uint32_t index : section.indices) mesh.indices.push_back(first + index);
        extents.push_back({slot, static_cast<uint32_t>(section.indices.size() / 3), first,
                           static_cast<uint32_t>(mesh.positions.size() - 1)});
    }
    mesh.sections = uasset::write_mesh_sections(extents);
    for (const MeshSection& section : mesh.sections)
        tile.uv_densities[section.material_index] = uv_densities(mesh, section);
    set_tangent_signs(mesh);
    return tile;
}

}  // namespace marl::stage
