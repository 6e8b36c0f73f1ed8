/*
 * Builds the road's meshes from cross-sections. The sections of all pieces are computed in
 * parallel; the pieces are then added one after another, because they append to the same meshes.
 * `add_piece` cuts a piece into runs of one surface, and `add_run` lays a carriageway band and the
 * matching verge strips on both sides. `add_band` fills each band's vertices through a callback
 * that describes one vertex, which `write_vertex` places in space. Flat triangles are removed at
 * the end, and only then are the strips' normals computed.
 */
#include "marl-stage/corridor/road_mesh.hpp"

#include <cmath>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-stage/corridor/ground_height.hpp"
#include "marl-stage/corridor/road_sections.hpp"

namespace marl::stage {
namespace {

// Across the carriageway: the right widening, the road itself, the left widening.
constexpr uint32_t widening_intervals = 3;
constexpr uint32_t road_intervals = 8;
constexpr uint32_t right_edge_column = widening_intervals;
// Columns 0 to 3 span the right widening, 3 to 11 the road and 11 to 14 the left widening.
// Neighbouring parts share a column, so a row holds 15 vertices.
constexpr uint32_t left_edge_column = right_edge_column + road_intervals;
constexpr uint32_t carriageway_columns = left_edge_column + widening_intervals + 1;

// Metres that one repeat of each of the game's road textures covers.
constexpr double surface_repeat_m = 3.58;
constexpr double section_repeat_m = 7.16;
constexpr double tracks_length_m = 100;
constexpr double tracks_width_m = 5.5;
constexpr double wheel_track_m = 1.4;

constexpr double least_double_area_m2 = 1e-6;
constexpr size_t stations_per_task = 128;

/// A strip along the verge. `from` and `to` run from 0 at the verge's start to 2 at its end.
struct StripSpec {
    LayerMesh RoadMeshes::*mesh;
    SurfaceClass surface;
    double from;
    double to;
    uint32_t segments;
    double u0;
    double u1;
    bool fade_out;  ///< No wear on the outer edge.
};

constexpr std::array<StripSpec, 3> strips = {{
    {&RoadMeshes::roadside, SurfaceClass::Unpaved, 0.0, 2.0, 6, 0.0, 1.0, true},
    {&RoadMeshes::asphalt_inner, SurfaceClass::Paved, 0.0, 0.4, 2, 0.0, 1.0, false},
    {&RoadMeshes::asphalt_outer, SurfaceClass::Paved, 0.4, 2.0, 5, 0.33, 1.0, true},
}};

/// Consecutive stations of one surface class, and the ground under them.
struct Run {
    // Borrowed, like `ground`, from the caller, so a run must not outlive the section list it was
    // cut from.
    std::span<const Station> stations;
    SurfaceClass surface;
    const GroundFunction& ground;
};

struct RoadVertex {
    double offset = 0;
    bool on_ground = false;  ///< Otherwise on the road's plane.
    double extra_lift = 0;
    Vec3 normal;
    Vec3 tangent;
    double surface_u = 0;
    double section_u = 0;
    uint8_t fade = 0;
    uint8_t wear = 0;
};

/// Whether the carriageway lies on the ground, rather than on the road's plane, `distance` from the axis.
bool follows_ground(const Station& station, const StationSide& side, double distance) {
    // With the edge at 4 m and a widening of 1 m, the widening starts beyond 3 m. The tolerance
    // keeps the shared column at 3 m on the road's plane despite rounding.
    const bool on_widening = side.widening > 0 && distance > side.edge - side.widening + 1e-9;
    return on_widening || station.junction || side.is_short;
}

// Offsets are negative to the right and rise with the column. With a right edge at 4 m, 1 m of it
// widening, and a left edge at 3 m without widening, column 0 is at -4, 3 at -3, 7 at 0 and 11 at
// 3. Columns 11 to 14 then coincide: every row keeps the same column count, and the triangles of
// no width are dropped later.
double carriageway_offset(const Station& station, uint32_t column) {
    const double right = station.right.edge - station.right.widening;
    const double left = station.left.edge - station.left.widening;
    if (column <= right_edge_column)
        return column * (station.right.edge - right) / widening_intervals - station.right.edge;
    if (column <= left_edge_column) return (column - right_edge_column) * (right + left) / road_intervals - right;
    return (column - left_edge_column) * (station.left.edge - left) / widening_intervals + left;
}

RoadVertex carriageway_vertex(const Station& station, uint32_t column) {
    const double offset = carriageway_offset(station, column);
    // Kept above zero because the texture coordinates and the fade divide by it. Across the road,
    // from -half_width to half_width, `surface_u` runs from 0 to 1 and `section_u` from 0.25 to
    // 0.75, where the verge strips take over.
    const double half_width = max_of(station.half_width, 1e-9);
    return {.offset = offset,
            .on_ground = follows_ground(station, offset < 0 ? station.right : station.left, std::abs(offset)),
            .extra_lift = column <= right_edge_column  ? station.right.drop
                          : column >= left_edge_column ? station.left.drop
                                                       : 0,
            .normal = normal_of_gradient(station.normal * station.bank),
            .tangent = {station.normal.x, station.normal.y, station.bank},
            .surface_u = (half_width + offset) / (2 * half_width),
            .section_u = 0.25 * offset / half_width + 0.5,
            .fade = round_to<uint8_t>(max_of(1 - std::abs(offset) / half_width, 0) * station.colour_scale),
            .wear = station.wear};
}

/// `sign` is 1 for the left verge and -1 for the right one.
RoadVertex strip_vertex(const Station& station, const StripSpec& strip, double sign, uint32_t column) {
    const StationSide& side = sign > 0 ? station.left : station.right;
    // The offset below halves this, so 2 reaches `side.outer`. The inner asphalt strip ends at 0.4
    // and the outer one starts there, both a fifth of the way out, so their edges meet. The outer
    // one's columns lie at 0.4, 0.72, 1.04, 1.36, 1.68 and 2.
    const double across = strip.from + (strip.to - strip.from) * column / strip.segments;
    // In a bend the ground differs from the road's plane by millimetres: enough for the sky to show between the two.
    const bool meets_plane = across == 0 && side.inner == side.edge && !follows_ground(station, side, side.edge);
    return {.offset = sign * (side.inner + (side.outer - side.inner) * across * 0.5),
            .on_ground = !meets_plane,
            .tangent = {sign * station.normal.x, sign * station.normal.y, 0},
            .surface_u = strip.u0 + (strip.u1 - strip.u0) * column / strip.segments,
            .section_u = 0.5 + sign * (0.25 + across / 8),
            .wear = strip.fade_out && column == strip.segments ? uint8_t{0} : station.wear};
}

void write_vertex(LayerMesh& mesh, size_t index, const Run& run, const Station& station, const RoadVertex& vertex) {
    const Vec2 at = station.position + station.normal * vertex.offset;
    const double plane_z = station.z + station.bank * vertex.offset;
    // Where the ground has no height, the vertex falls back to the road's plane.
    const double z = vertex.on_ground ? run.ground(at.x, at.y).value_or(plane_z) : plane_z;
    const double tracks_u = 0.5 - vertex.offset / tracks_width_m;
    // Reduces to -offset / wheel_track_m: 1.4 m left of the axis gives -1, and the second
    // coordinate below mirrors it to 1.
    const double wheel_u = (tracks_u - 0.5) * tracks_width_m / wheel_track_m;
    const uint32_t shade = run.surface == SurfaceClass::Unpaved ? station.shade : 0;

    mesh.positions[index] = {at.x, at.y, z + station.lift + vertex.extra_lift};
    mesh.normals[index] = vertex.normal;
    mesh.tangents[index] = vertex.tangent;
    mesh.uv0[index] = {vertex.surface_u, station.s / surface_repeat_m};
    mesh.uvs[index] = {Vec2{vertex.section_u, station.s / section_repeat_m},
                       Vec2{tracks_u, station.s / tracks_length_m}, Vec2{wheel_u, -wheel_u}};
    // Shifts bind tighter than the ors. Fade 0x40, shade 0x20 and wear 0xFF give 0xFF002040.
    mesh.colours[index] = vertex.fade | shade << 8 | uint32_t{vertex.wear} << 24;
}

/// Appends one row of `columns` vertices for each station of the run, and the triangles between them.
void add_band(LayerMesh& mesh, const Run& run, uint32_t columns,
              const std::function<RoadVertex(const Station&, uint32_t column)>& vertex_of) {
    // Every list grows to its final size before the tasks start, since growing could move the
    // storage under them. Each task then writes only the rows of its own stations. `vertex_of` and
    // the run's ground function are called from several tasks at once, so neither may change
    // shared state.
    const size_t base = mesh.positions.size();
    const size_t count = base + run.stations.size() * columns;
    mesh.positions.resize(count);
    mesh.normals.resize(count);
    mesh.tangents.resize(count);
    mesh.uv0.resize(count);
    mesh.uvs.resize(count);
    mesh.colours.resize(count);
    parallel_batches(run.stations.size(), stations_per_task, [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row) {
            const Station& station = run.stations[row];
            for (uint32_t column = 0; column < columns; ++column) {
                write_vertex(mesh, base + row * columns + column, run, station, vertex_of(station, column));
            }
        }
    });
    triangulate_strip(mesh, run.stations.size(), columns, static_cast<uint32_t>(base));
}

void add_run(RoadMeshes& meshes, const Run& run) {
    add_band(run.surface == SurfaceClass::Paved ? meshes.asphalt : meshes.road, run, carriageway_columns,
             carriageway_vertex);
    for (const StripSpec& strip : strips) {
        if (strip.surface != run.surface) continue;
        for (const double sign : {1.0, -1.0}) {
            add_band(meshes.*strip.mesh, run, strip.segments + 1, [&](const Station& station, uint32_t column) {
                return strip_vertex(station, strip, sign, column);
            });
        }
    }
}

void add_piece(RoadMeshes& meshes, std::span<const Station> stations, const GroundFunction& ground) {
    // If stations 0 to 3 are unpaved, 4 to 6 paved and 7 is skipped, the runs are 0 to 4 and 4 to
    // 6. Station 4 is built twice, once for each surface, which leaves no gap between them. A
    // skipped station is never shared, so the road breaks there.
    for (size_t first = 0, next = 0; first < stations.size(); first = next) {
        next = first + 1;
        if (stations[first].skip) continue;
        const SurfaceClass surface = stations[first].surface;
        while (next < stations.size() && !stations[next].skip && stations[next].surface == surface) ++next;
        // Two surfaces meet on a section that both hold.
        const size_t end = next < stations.size() && !stations[next].skip ? next + 1 : next;
        // A single row has nothing to form triangles with.
        if (end - first >= 2) add_run(meshes, {stations.subspan(first, end - first), surface, ground});
    }
}

// The z of the face normal is twice the area seen from above, so this removes triangles of up to
// 0.5 square millimetres in plan, upright ones included. The vertices stay, which keeps the
// remaining indices valid.
void drop_flat_triangles(LayerMesh& mesh) {
    std::erase_if(mesh.triangles, [&](const Triangle& triangle) {
        return std::abs(face_normal(mesh.positions, triangle).z) <= least_double_area_m2;
    });
}

// `strip_vertex` sets no normal, so the strips depend on this step. The sum weights each face by
// its area. Bands share no vertices, so the smoothing stops at the seams between strips and
// between runs.
void smooth_normals(LayerMesh& mesh) {
    mesh.normals = summed_face_normals(mesh);
    for (Vec3& normal : mesh.normals) normal = unit_vector(normal);
}

}  // namespace

RoadMeshes build_road_meshes(const Axis& axis, std::span<const SurfaceClass> classes,
                             const std::optional<FloatGrid>& terrain) {
    std::vector<std::vector<Station>> sections(axis.pieces.size());
    parallel_for(sections.size(), [&](size_t piece) { sections[piece] = road_sections(axis, piece, classes); });

    RoadMeshes meshes;
    const GroundFunction ground = bind_ground_height(axis, terrain);
    for (const std::vector<Station>& stations : sections) add_piece(meshes, stations, ground);

    drop_flat_triangles(meshes.road);
    drop_flat_triangles(meshes.asphalt);
    // The carriageways are left out because their vertices already carry the normal of the banked
    // plane.
    for (const StripSpec& strip : strips) {
        drop_flat_triangles(meshes.*strip.mesh);
        smooth_normals(meshes.*strip.mesh);
    }
    return meshes;
}

}  // namespace marl::stage
