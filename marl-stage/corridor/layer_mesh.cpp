/*
 * Provides geometry for triangle meshes: slopes, strips of triangles, summed face normals and the
 * repair of vertex normals that point behind a face. `fix_normals` is the involved part:
 * `backward_vertices` picks the vertices, `corner_lists` gathers their triangles, and each picked
 * vertex then gets a new normal from its faces. The work runs in batches whose results do not
 * depend on the order in which threads finish.
 */
#include "marl-stage/corridor/layer_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/concatenate.hpp"
#include "marl-base/parallel.hpp"

namespace marl::stage {
namespace {

constexpr double negligible = 1e-12;
constexpr size_t triangles_per_task = 16384;
constexpr size_t vertices_per_task = 1024;

/// How far `normal` must lean towards the vertical, from 0 to 1, to get in front of an upward face.
double lean_to_clear(Vec3 normal, Vec3 face) {
    const double face_length = length(face);
    // Leaning upwards cannot help against a face that is vertical or looks down, and a degenerate
    // face has no direction.
    if (!(face.z > 0) || face_length < negligible) return 0;
    const double facing = dot(unit_vector(normal), face) / face_length;
    if (facing > 0) return 0;
    return min_of(facing / (face.z / face_length - facing) * -1.1 + 0.02, 1.0);
}

/// The vertices whose normal points behind one of their triangles, in ascending order.
std::vector<uint32_t> backward_vertices(const LayerMesh& mesh) {
    std::vector<std::vector<uint32_t>> batches(div_ceil(mesh.triangles.size(), triangles_per_task));
    parallel_batches(mesh.triangles.size(), triangles_per_task, [&](size_t begin, size_t end) {
        // Each batch has a list of its own, found by its first triangle, so batches must start at
        // multiples of `triangles_per_task`.
        std::vector<uint32_t>& found = batches[begin / triangles_per_task];
        for (size_t i = begin; i < end; ++i) {
            const Triangle& triangle = mesh.triangles[i];
            const Vec3 face = face_normal(mesh.positions, triangle);
            for (const uint32_t vertex : triangle) {
                if (dot(mesh.normals[vertex], face) < 0) found.push_back(vertex);
            }
        }
    });
    std::vector<uint32_t> vertices = concatenate(std::move(batches));
    // A vertex is found once for each face it points behind. Without duplicates, no two threads of
    // `fix_normals` take the same vertex.
    std::ranges::sort(vertices);
    vertices.erase(std::ranges::unique(vertices).begin(), vertices.end());
    return vertices;
}

/// For each of `vertices`, the triangles that it is a corner of, in the mesh's order (twice for a triangle that
/// holds it twice): `triangles[starts[i]]` to `triangles[starts[i + 1]]`.
struct CornerLists {
    std::vector<size_t> starts;
    std::vector<uint32_t> triangles;
};

CornerLists corner_lists(const LayerMesh& mesh, std::span<const uint32_t> vertices) {
    // The inverse of `vertices`: its place in the list, or `no_vertex` for one not asked for. A
    // vertex listed twice would keep only its later place.
    std::vector<uint32_t> rank(mesh.positions.size(), no_vertex);
    for (size_t i = 0; i < vertices.size(); ++i) rank[vertices[i]] = static_cast<uint32_t>(i);

    struct Corner {
        uint32_t rank;
        uint32_t triangle;
    };
    std::vector<std::vector<Corner>> batches(div_ceil(mesh.triangles.size(), triangles_per_task));
    parallel_batches(mesh.triangles.size(), triangles_per_task, [&](size_t begin, size_t end) {
        std::vector<Corner>& found = batches[begin / triangles_per_task];
        for (size_t triangle = begin; triangle < end; ++triangle) {
            for (const uint32_t vertex : mesh.triangles[triangle]) {
                if (rank[vertex] != no_vertex) found.push_back({rank[vertex], static_cast<uint32_t>(triangle)});
            }
        }
    });
    const std::vector<Corner> corners = concatenate(std::move(batches));

    // A counting sort by vertex keeps each vertex's triangles in the mesh's order.
    CornerLists lists{std::vector<size_t>(vertices.size() + 1), std::vector<uint32_t>(corners.size())};
    // Counts go one slot up, so that the running sum turns them into starts: two vertices with 2
    // and 3 corners give 0, 2, 3, then 0, 2, 5. `next` begins as a copy of the starts and advances
    // as the triangles are filled in.
    for (const Corner& corner : corners) ++lists.starts[corner.rank + 1];
    for (size_t i = 0; i < vertices.size(); ++i) lists.starts[i + 1] += lists.starts[i];
    std::vector<size_t> next(lists.starts.begin(), lists.starts.end() - 1);
    for (const Corner& corner : corners) lists.triangles[next[corner.rank]++] = corner.triangle;
    return lists;
}

}  // namespace

// Rounding can push the z of a unit vector slightly past 1, where the arc cosine is NaN.
double slope_degrees(Vec3 normal) { return to_degrees(std::acos(clamp(normal.z, -1, 1))); }

TriangleFacts triangle_slope(std::span<const Vec3> positions, const Triangle& triangle) {
    const Vec3 face = face_normal(positions, triangle);
    const double double_area = length(face);
    // A triangle without area counts as level, which avoids a division by zero.
    const Vec3 normal = double_area > 0 ? face / double_area : Vec3{0, 0, 1};
    return {.normal = normal,
            .slope = slope_degrees(normal),
            .area = double_area * 0.5,
            .centroid = centroid_of(positions, triangle)};
}

// The vertices must already be in the mesh, row by row from `base`. With base 10 and 3 columns,
// the first cell of row 1 has the corners 13, 14, 17 and 16, and gives 13-14-17 and 13-17-16
// before any flip. Fewer than two rows or columns add nothing.
void triangulate_strip(LayerMesh& mesh, size_t rows, uint32_t columns, uint32_t base) {
    const auto add_upward = [&](uint32_t a, uint32_t b, uint32_t c) {
        // The order of the corners decides which way a face looks; swapping two of them turns it
        // upwards, whatever direction the strip runs in.
        const bool upward = face_normal(mesh.positions, {a, b, c}).z >= 0;
        mesh.triangles.push_back(upward ? Triangle{a, b, c} : Triangle{a, c, b});
    };
    for (uint32_t row = 0; row + 1 < rows; ++row) {
        for (uint32_t column = 0; column + 1 < columns; ++column) {
            const uint32_t corner = base + row * columns + column;
            add_upward(corner, corner + 1, corner + columns + 1);
            add_upward(corner, corner + columns + 1, corner + columns);
        }
    }
}

// The face normals are summed at their full length, twice the triangle's area, so large triangles
// weigh more.
std::vector<Vec3> summed_face_normals(const LayerMesh& mesh) {
    std::vector<Vec3> sums(mesh.positions.size());
    for (const Triangle& triangle : mesh.triangles) {
        const Vec3 face = face_normal(mesh.positions, triangle);
        for (const uint32_t vertex : triangle) sums[vertex] += face;
    }
    return sums;
}

// Needs a normal for every position. Vertices that point behind none of their faces keep theirs
// untouched.
void fix_normals(LayerMesh& mesh) {
    const std::vector<uint32_t> vertices = backward_vertices(mesh);
    const CornerLists lists = corner_lists(mesh, vertices);
    // Each vertex sums its faces in the order of the triangles, whichever thread takes it.
    parallel_batches(vertices.size(), vertices_per_task, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const uint32_t vertex = vertices[i];
            Vec3 sum;
            double lean = 0;
            for (size_t corner = lists.starts[i]; corner < lists.starts[i + 1]; ++corner) {
                const Vec3 face = face_normal(mesh.positions, mesh.triangles[lists.triangles[corner]]);
                sum += face;
                lean = max_of(lean, lean_to_clear(mesh.normals[vertex], face));
            }
            // Faces that cancel out leave no direction to normalise, so the old normal stays.
            if (std::max({std::abs(sum.x), std::abs(sum.y), std::abs(sum.z)}) <= negligible) continue;
            mesh.normals[vertex] = unit_vector(unit_vector(sum) * (1 - lean) + Vec3{0, 0, lean});
        }
    });
}

}  // namespace marl::stage
