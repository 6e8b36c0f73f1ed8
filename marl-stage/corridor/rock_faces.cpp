/*
 * Picks the steep triangles out of a ground mesh and settles which of them become rock, bank or
 * plain ground again. The candidates sit in one list whose neighbour links are indices into that
 * same list, so dropping faces means renumbering the links. Three filters run in turn: near a
 * steep seed, in a large region, in a wide region. Vegetation and imagery then give each face its
 * kind, which is smoothed before the meshes are built. The list stays in ascending order of
 * triangle index throughout, which the split from the remaining ground relies on.
 */
#include "marl-stage/corridor/rock_faces.hpp"

#include <algorithm>

#include "marl-base/concatenate.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/clearing.hpp"
#include "marl-stage/corridor/numbering.hpp"
#include "marl-stage/corridor/rock_mesh.hpp"
#include "marl-stage/corridor/shortest_paths.hpp"

namespace marl::stage {
namespace {

// Faces from this slope up to rock_slope_deg are only candidates: they stay when a path of at most
// growth_m links them to a face of rock_slope_deg or more.
constexpr double candidate_slope_deg = 40;
constexpr double growth_m = 3;
constexpr double least_region_area_m2 = 4;
constexpr double least_region_depth_m = 2;
constexpr int kind_smoothing_passes = 3;
constexpr size_t triangles_per_task = 16384;
constexpr uint32_t none = UINT32_MAX;

using Faces = std::vector<SteepFace>;

/// An edge that three faces or more share joins none of them.
void link_neighbours(const LayerMesh& ground, Faces& faces) {
    // Pairs of edge key and face. Sorting brings the faces of one edge together, and a run of
    // exactly two links both ways.
    std::vector<std::pair<uint64_t, uint32_t>> edges;
    for (uint32_t face = 0; face < faces.size(); ++face) {
        const Triangle& corners = ground.triangles[faces[face].triangle];
        for (size_t i = 0; i < 3; ++i) {
            // The lower vertex goes first, because two faces may run along their common edge in
            // opposite directions: 7 to 4 and 4 to 7 both become (4, 7).
            const auto [low, high] = std::minmax(corners[i], corners[(i + 1) % 3]);
            edges.emplace_back(pair_key(low, high), face);
        }
    }
    std::ranges::sort(edges);
    for (size_t first = 0, end = 0; first < edges.size(); first = end) {
        while (end < edges.size() && edges[end].first == edges[first].first) ++end;
        if (end - first != 2) continue;
        faces[edges[first].second].neighbours.push_back(edges[first + 1].second);
        faces[edges[first + 1].second].neighbours.push_back(edges[first].second);
    }
}

Faces steep_faces(const LayerMesh& ground) {
    // Each task fills its own batch, so no lock is needed, and joining the batches in order keeps
    // the triangles ascending. For 40,000 triangles there are three batches, and the task that
    // begins at 32,768 fills batch 2.
    std::vector<Faces> batches(div_ceil(ground.triangles.size(), triangles_per_task));
    parallel_batches(ground.triangles.size(), triangles_per_task, [&](size_t begin, size_t end) {
        for (size_t triangle = begin; triangle < end; ++triangle) {
            const TriangleFacts facts = triangle_slope(ground.positions, ground.triangles[triangle]);
            if (facts.slope >= candidate_slope_deg) batches[begin / triangles_per_task].push_back({triangle, facts});
        }
    });
    Faces faces = concatenate(std::move(batches));
    link_neighbours(ground, faces);
    return faces;
}

/// Keeps the faces whose index passes the test, with their links.
template <class Test>
void keep_faces(Faces& faces, const Test& keeps) {
    // Old index to new, none for a dropped face. Keeping faces 0 and 2 of three gives {0, none,
    // 1}: a link to face 1 is erased, and a link to face 2 becomes 1.
    std::vector<uint32_t> new_index(faces.size(), none);
    Faces kept;
    for (size_t face = 0; face < faces.size(); ++face) {
        if (!keeps(face)) continue;
        new_index[face] = static_cast<uint32_t>(kept.size());
        // The test has already run for this face, so it may read the face from the list before it
        // is moved out.
        kept.push_back(std::move(faces[face]));
    }
    for (SteepFace& face : kept) {
        for (uint32_t& neighbour : face.neighbours) neighbour = new_index[neighbour];
        std::erase(face.neighbours, none);
    }
    faces = std::move(kept);
}

// Distance is measured from centroid to centroid through linked faces, not in a straight line. A
// 45 degree face reached from a seed by steps of 1.2 and 1.5 m lies at 2.7 m and stays; one more
// step of 0.5 m makes 3.2 m, too far.
void keep_near_seeds(Faces& faces) {
    std::vector<bool> is_seed;
    std::vector<GraphEdge> steps;
    for (uint32_t face = 0; face < faces.size(); ++face) {
        is_seed.push_back(faces[face].facts.slope >= rock_slope_deg);
        for (const uint32_t neighbour : faces[face].neighbours) {
            steps.push_back({face, neighbour, length(faces[neighbour].facts.centroid - faces[face].facts.centroid)});
        }
    }
    const std::vector<double> distances = distances_from(is_seed, std::move(steps), growth_m);
    keep_faces(faces, [&](size_t face) { return distances[face] <= growth_m; });
}

/// Returns the number of regions.
uint32_t label_regions(Faces& faces) {
    // A new face carries region 0, which is a real label, so unvisited faces must be marked with
    // none first.
    for (SteepFace& face : faces) face.region = none;
    uint32_t count = 0;
    for (uint32_t first = 0; first < faces.size(); ++first) {
        if (faces[first].region != none) continue;
        for (std::vector<uint32_t> pending{first}; !pending.empty();) {
            SteepFace& face = faces[pending.back()];
            pending.pop_back();
            // A face can be pending several times, pushed by more than one neighbour before its
            // turn comes.
            if (face.region != none) continue;
            face.region = count;
            pending.insert(pending.end(), face.neighbours.begin(), face.neighbours.end());
        }
        ++count;
    }
    return count;
}

// Walks both lists in step, so the faces must be in ascending triangle order without repeats; a
// face out of order would also be left in the ground.
std::vector<Triangle> triangles_outside(const LayerMesh& ground, const Faces& faces) {
    std::vector<Triangle> outside;
    outside.reserve(ground.triangles.size() - faces.size());
    auto next_face = faces.begin();
    for (size_t triangle = 0; triangle < ground.triangles.size(); ++triangle) {
        if (next_face != faces.end() && next_face->triangle == triangle) {
            ++next_face;
        } else {
            outside.push_back(ground.triangles[triangle]);
        }
    }
    return outside;
}

// The regions keep their labels, so region_count still bounds them afterwards, even though some
// labels no longer have a face.
void keep_large_regions(Faces& faces, size_t region_count) {
    std::vector<double> areas(region_count);
    for (const SteepFace& face : faces) areas[face.region] += face.facts.area;
    keep_faces(faces, [&](size_t face) { return areas[faces[face].region] >= least_region_area_m2; });
}

// A region is wide when one of its vertices lies far enough, along the edges, from any vertex of
// the outside triangles. A strip with all its vertices on that border has depth 0 and goes,
// however large its area.
void keep_wide_regions(const LayerMesh& ground, Faces& faces, size_t region_count) {
    if (faces.empty()) return;
    const std::vector<double> depths =
        border_depths(ground, faces, vertices_used_by(ground, triangles_outside(ground, faces)));
    // A vertex where two regions touch counts for one of them only.
    std::vector<uint32_t> region_of(ground.positions.size(), none);
    for (const SteepFace& face : faces) {
        for (const uint32_t vertex : ground.triangles[face.triangle]) region_of[vertex] = face.region;
    }
    std::vector<bool> is_wide(region_count);
    for (size_t vertex = 0; vertex < depths.size(); ++vertex) {
        // A depth above zero means that a path along the faces' edges reached the vertex, so
        // region_of holds a region here, not none.
        if (depths[vertex] >= least_region_depth_m) is_wide[region_of[vertex]] = true;
    }
    keep_faces(faces, [&](size_t face) { return is_wide[faces[face].region]; });
}

/// Each face takes the kind of the majority among itself and its neighbours.
void smooth_kinds(Faces& faces) {
    // The votes are taken before any kind changes, so the result of a pass does not depend on the
    // order of the faces.
    std::vector<int> votes;
    for (const SteepFace& face : faces) votes.push_back(face.kind == RockKind::Bank ? 1 : -1);
    for (size_t face = 0; face < faces.size(); ++face) {
        int total = votes[face];
        for (const uint32_t neighbour : faces[face].neighbours) total += votes[neighbour];
        // A tie changes nothing: a rock face with one bank neighbour totals 0 and stays rock, with
        // two it totals 1 and turns to bank.
        if (total != 0) faces[face].kind = total > 0 ? RockKind::Bank : RockKind::Rock;
    }
}

}  // namespace

RockFaces find_rock_faces(const LayerMesh& ground, const std::optional<FloatGrid>& vegetation,
                          const std::optional<ByteGrid>& ortho) {
    Faces faces = steep_faces(ground);
    keep_near_seeds(faces);
    // Labels come after the seed filter, which can cut a region in two. The next two filters drop
    // whole regions, so the labels stay right.
    const size_t region_count = label_regions(faces);
    keep_large_regions(faces, region_count);
    keep_wide_regions(ground, faces, region_count);

    for (SteepFace& face : faces) {
        const double weight = clearing_weight(vegetation, ortho, face.facts.centroid.x, face.facts.centroid.y);
        face.kind = weight >= open_ground_weight ? RockKind::Rock : RockKind::Bank;
    }
    for (int pass = 0; pass < kind_smoothing_passes; ++pass) smooth_kinds(faces);
    // The outside is worked out afresh from the final list, so that the faces dropped on the way
    // return to the ground.
    return build_rock_mesh(ground, faces, triangles_outside(ground, faces));
}

}  // namespace marl::stage
