/*
 * Turns the chosen steep faces into a rock mesh and a bank mesh with texture coordinates, tangents
 * and blend colours. Faces are grouped by region, kind and compass sector, and each group gets one
 * projection plane from its summed normals. Depths from the border are then measured along the
 * edges, and each face copies its corners, adding a vertex the first time its group uses it. A
 * ground vertex is therefore repeated where groups meet, at the same position, so no gap opens
 * between them.
 */
#include "marl-stage/corridor/rock_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "marl-stage/corridor/numbering.hpp"
#include "marl-stage/corridor/shortest_paths.hpp"

namespace marl::stage {
namespace {

constexpr uint32_t octant_count = 8;
constexpr int octant_smoothing_passes = 2;
constexpr double noise_amplitude = 35;
constexpr double border_blend_m = 0.9;
constexpr double bare_slope_deg = 55;   // No ground shows from this slope up,
constexpr double slope_blend_deg = 15;  // and only ground this much lower.

struct RockLook {
    // Metres that one unit of texture coordinates spans.
    double texture_scale_m;
    double base_red;
    double base_blue;
};

constexpr RockLook look_of(RockKind kind) {
    return kind == RockKind::Rock ? RockLook{3.6, 145, 115} : RockLook{3.44, 200, 200};
}

/// The faces of one region and kind that look the same way, and the plane that their texture is projected on.
struct FaceGroup {
    RockLook look;
    Vec3 anchor;  ///< Its texture coordinates lie in [0, 1).
    // Sum of the faces' normals times their areas, so that large faces steer the plane more than
    // slivers.
    Vec3 weighted_normal;
    Vec3 along;
    Vec3 upwards;

    [[nodiscard]] Vec2 project(Vec3 point) const {
        // The second coordinate is negated, so it falls as the point rises.
        return Vec2{dot(along, point), -dot(upwards, point)} / look.texture_scale_m;
    }
    [[nodiscard]] Vec2 uv(Vec3 point) const {
        const Vec2 origin = project(anchor);
        // One whole-number shift serves the entire group, so the projection stays continuous and a
        // repeating texture keeps its place. An anchor projected to (12.3, -4.6) is shifted by
        // (12, -5) and lands at (0.3, 0.4).
        return project(point) - Vec2{std::floor(origin.x), std::floor(origin.y)};
    }
};

/// The compass sector that a normal points into: 0 east, 2 north.
uint32_t octant_of(Vec3 normal) {
    // The rounded angle runs from -4 to 4. The unsigned cast wraps negatives by a multiple of
    // eight, so -1 becomes sector 7, and both -4 and 4 become sector 4, west.
    return static_cast<uint32_t>(round_to<int>(std::atan2(normal.y, normal.x) / (pi / 4))) % octant_count;
}

// One pass of majority voting that reads only the old sectors, so the order of the faces does not
// matter. Neighbours of the other kind have no vote.
std::vector<uint32_t> smooth_octants(std::span<const SteepFace> faces, const std::vector<uint32_t>& octants) {
    std::vector<uint32_t> smoothed = octants;
    for (size_t face = 0; face < faces.size(); ++face) {
        std::array<int, octant_count> votes{};
        ++votes[octants[face]];
        for (const uint32_t neighbour : faces[face].neighbours) {
            if (faces[neighbour].kind == faces[face].kind) ++votes[octants[neighbour]];
        }
        for (uint32_t octant = octant_count; octant-- > 0;) {
            // Another sector needs strictly more votes. A face in sector 3 with neighbours in 4, 4
            // and 5 moves to 4; with neighbours in 4 and 5 alone, it stays in 3.
            if (votes[octant] > votes[smoothed[face]]) smoothed[face] = octant;
        }
    }
    return smoothed;
}

struct Grouping {
    std::vector<FaceGroup> groups;
    std::vector<uint32_t> group_of_face;
};

Grouping group_faces(const LayerMesh& ground, std::span<const SteepFace> faces) {
    std::vector<uint32_t> octants;
    for (const SteepFace& face : faces) octants.push_back(octant_of(face.facts.normal));
    for (int pass = 0; pass < octant_smoothing_passes; ++pass) octants = smooth_octants(faces, octants);

    Grouping grouping;
    Numbering numbering;
    for (size_t i = 0; i < faces.size(); ++i) {
        const SteepFace& face = faces[i];
        // Kind and sector share one half of the key, the region takes the other: rock in sector 3
        // gives 3, bank in sector 3 gives 1 * 8 + 3 = 11. The number returned serves as the index
        // into groups.
        const auto [group, is_new] =
            numbering.add(pair_key(face.region, static_cast<uint32_t>(face.kind) * octant_count + octants[i]));
        // The first corner of the group's first face becomes the anchor; the axes are filled in
        // below, once all normals are summed.
        if (is_new)
            grouping.groups.push_back({look_of(face.kind), ground.positions[ground.triangles[face.triangle][0]]});
        grouping.groups[group].weighted_normal += face.facts.normal * face.facts.area;
        grouping.group_of_face.push_back(group);
    }
    for (FaceGroup& group : grouping.groups) {
        const Vec3 normal = unit_vector(group.weighted_normal);
        const double lean = length(normal.xy());
        // A group normal of (1, 0, 0) gives along (0, 1, 0) and upwards (0, 0, 1). A vertical
        // normal has no horizontal direction, so the x axis stands in and nothing is divided by
        // zero.
        group.along = lean > 1e-6 ? Vec3{-normal.y / lean, normal.x / lean, 0} : Vec3{1, 0, 0};
        group.upwards = cross(normal, group.along);
    }
    return grouping;
}

/// Where rock meets the ground, or the other kind of rock.
std::vector<bool> border_vertices(const LayerMesh& ground, std::span<const SteepFace> faces,
                                  std::span<const Triangle> remaining) {
    std::vector<bool> is_border = vertices_used_by(ground, remaining);
    std::vector<std::optional<RockKind>> kinds(ground.positions.size());
    for (const SteepFace& face : faces) {
        for (const uint32_t vertex : ground.triangles[face.triangle]) {
            // It is enough to compare with the last face seen at the vertex: if its faces differ
            // in kind, two successive ones must differ somewhere.
            if (kinds[vertex] && kinds[vertex] != face.kind) is_border[vertex] = true;
            kinds[vertex] = face.kind;
        }
    }
    return is_border;
}

/// A smooth pattern from -1 to 1, whose waves are `scale` times the shortest ones.
double rock_noise(Vec3 point, double scale) {
    const Vec3 at = point / scale;
    return (std::sin(1.7 * std::sin(at.y / 11.1) + at.x / 7.3) + std::sin(at.y / 5.9 + at.z / 9.7)) / 2;
}

uint32_t rock_colour(const RockLook& look, Vec3 position, Vec3 normal, double depth) {
    // 255 on the border, about 106 at 0.9 m, and falling towards 20 deep inside.
    const double near_border = 235 * std::exp(-depth / border_blend_m) + 20;
    // 0 from 55 degrees up, 255 at 40 degrees. The larger of this and the border value becomes
    // green.
    const double gentle = 255 * smoothstep((bare_slope_deg - slope_degrees(normal)) / slope_blend_deg);
    // The noise adds at most 35 either way, so rock red stays within 110 to 180 and bank red
    // within 165 to 235: no channel leaves the byte range.
    const uint32_t red = round_to<uint8_t>(noise_amplitude * rock_noise(position, 1.6) + look.base_red);
    const uint32_t green = round_to<uint8_t>(max_of(near_border, gentle));
    const uint32_t blue = round_to<uint8_t>(noise_amplitude * rock_noise(position, 1) + look.base_blue);
    return 0xFF000000 | red << 16 | green << 8 | blue;
}

void add_vertex(LayerMesh& mesh, const FaceGroup& group, const LayerMesh& ground, uint32_t vertex, double depth) {
    const Vec3 position = ground.positions[vertex];
    const Vec3 normal = vertex < ground.normals.size() ? ground.normals[vertex] : Vec3{0, 0, 1};
    mesh.positions.push_back(position);
    mesh.normals.push_back(normal);
    mesh.uv0.push_back(group.uv(position));
    mesh.uvs.push_back(plain_uvs);
    // The group's axis lies in the group's plane, not the vertex's, so its part along the vertex
    // normal is removed to leave the tangent perpendicular.
    mesh.tangents.push_back(unit_vector(group.along - normal * dot(group.along, normal)));
    mesh.colours.push_back(rock_colour(group.look, position, normal, depth));
}

}  // namespace

std::vector<bool> vertices_used_by(const LayerMesh& ground, std::span<const Triangle> triangles) {
    std::vector<bool> used(ground.positions.size());
    for (const Triangle& triangle : triangles) {
        for (const uint32_t vertex : triangle) used[vertex] = true;
    }
    return used;
}

std::vector<double> border_depths(const LayerMesh& ground, std::span<const SteepFace> faces,
                                  const std::vector<bool>& is_border) {
    std::vector<GraphEdge> edges;
    for (const SteepFace& face : faces) {
        const Triangle& corners = ground.triangles[face.triangle];
        for (size_t i = 0; i < 3; ++i) {
            const uint32_t from = corners[i];
            const uint32_t to = corners[(i + 1) % 3];
            const double edge_length = length(ground.positions[to] - ground.positions[from]);
            // Each edge goes in both ways, since a shortest path may take it in either direction.
            // An edge that two faces share is entered twice, which changes no distance.
            edges.push_back({from, to, edge_length});
            edges.push_back({to, from, edge_length});
        }
    }
    std::vector<double> depths = distances_from(is_border, std::move(edges));
    // Vertices without a path come back as infinity. A patch that touches no flagged vertex
    // therefore counts as border throughout.
    std::ranges::replace(depths, infinity, 0.0);
    return depths;
}

RockFaces build_rock_mesh(const LayerMesh& ground, std::span<const SteepFace> faces, std::vector<Triangle> remaining) {
    if (faces.empty()) return {std::move(remaining)};
    const Grouping grouping = group_faces(ground, faces);
    // This has to read remaining before it is moved into the result below.
    const std::vector<double> depths = border_depths(ground, faces, border_vertices(ground, faces, remaining));

    RockFaces result{std::move(remaining)};
    Numbering rock_vertices;
    Numbering bank_vertices;
    for (size_t face = 0; face < faces.size(); ++face) {
        const bool is_rock = faces[face].kind == RockKind::Rock;
        LayerMesh& mesh = is_rock ? result.rock : result.bank;
        const uint32_t group = grouping.group_of_face[face];
        Triangle corners = ground.triangles[faces[face].triangle];
        for (uint32_t& corner : corners) {
            // Each mesh has its own vertex list, hence its own numbering. The number is also the
            // vertex's position in that list, because add_vertex appends exactly one entry for
            // each new number.
            const auto [vertex, is_new] = (is_rock ? rock_vertices : bank_vertices).add(pair_key(group, corner));
            if (is_new) add_vertex(mesh, grouping.groups[group], ground, corner, depths[corner]);
            corner = vertex;
        }
        mesh.triangles.push_back(corners);
    }
    return result;
}

}  // namespace marl::stage
