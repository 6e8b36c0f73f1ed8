/*
 * Turns the road meshes, seen from above, into directed outlines on whole stitching units. Edges
 * shared by two triangles cancel out, the rest are filled into shapes, and these are offset twice
 * to give the road's edge and a line inside it. Each offset result is then simplified, snapped to
 * the lines of the squares, threaded through their corners and filled again. Every step relies on
 * contours that run counter-clockwise around ground and clockwise around holes.
 */
#include "marl-stage/terrain/outline.hpp"

#include <algorithm>
#include <tuple>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"

namespace marl::stage {
namespace {

constexpr double skirt_units = 1000;
// 5 mm, and also the distance that the outlines are moved out and back.
constexpr int64_t tolerance_units = 50;
// In square units: a square of 5 cm by 5 cm.
constexpr double least_contour_area = 250'000;
constexpr int max_threading_passes = 8;
constexpr size_t triangles_per_task = 16384;

/// Drops every pair of edges that run between the same points in opposite ways. What is left winds as they all did.
std::vector<Segment> cancel_shared_edges(std::span<const Segment> edges) {
    // The end points in a fixed order, and +1 or -1 for the way the edge runs between them.
    // Sorting brings equal pairs together, so their sum tells what is left: two edges from A to B
    // and one back leave one from A to B.
    std::vector<std::pair<std::array<int64_t, 4>, int>> uses;
    uses.reserve(edges.size());
    for (const auto& [from, to] : edges) {
        const bool forwards = std::tie(from.x, from.y) < std::tie(to.x, to.y);
        uses.emplace_back(forwards ? std::array{from.x, from.y, to.x, to.y} : std::array{to.x, to.y, from.x, from.y},
                          forwards ? 1 : -1);
    }
    std::ranges::sort(uses);

    std::vector<Segment> left;
    for (auto use = uses.begin(); use != uses.end();) {
        const auto ends = use->first;
        int count = 0;
        for (; use != uses.end() && use->first == ends; ++use) count += use->second;
        const StitchPoint low{ends[0], ends[1]};
        const StitchPoint high{ends[2], ends[3]};
        // Repeated edges stay repeated, because the winding counts each of them.
        left.insert(left.end(), static_cast<size_t>(std::abs(count)),
                    count > 0 ? Segment{low, high} : Segment{high, low});
    }
    return left;
}

std::vector<Segment> footprint_edges(const Lattice& lattice, const RoadMeshes& road) {
    std::vector<Segment> all;
    for (const LayerMesh* mesh : road.all()) {
        // One slot per batch, so the threads need no lock and the order of the edges does not
        // depend on their timing.
        std::vector<std::vector<Segment>> borders(div_ceil(mesh->triangles.size(), triangles_per_task));
        parallel_batches(mesh->triangles.size(), triangles_per_task, [&](size_t begin, size_t end) {
            std::vector<Segment> edges;
            for (size_t i = begin; i < end; ++i) {
                if (const auto corners = footprint_of(lattice, *mesh, mesh->triangles[i]))
                    append_edges(edges, *corners);
            }
            borders[begin / triangles_per_task] = cancel_shared_edges(edges);
        });
        for (const auto& border : borders) all.insert(all.end(), border.begin(), border.end());
    }
    // Each batch cancelled only its own pairs; this takes out those shared between batches and
    // between meshes.
    return cancel_shared_edges(all);
}

double distance_to_line(StitchPoint point, StitchPoint from, StitchPoint to) {
    // A line without length has no direction and would divide by zero.
    if (from == to) return length(to_vec2(point - from));
    return std::abs(static_cast<double>(cross(point - from, to - from))) / length(to_vec2(to - from));
}

/// Douglas-Peucker, on the two halves of the ring.
Contour simplify_contour(const Contour& contour) {
    const size_t count = contour.size();
    if (count <= 4) return contour;
    const auto reach = [&](size_t i) {
        return dot(to_vec2(contour[i] - contour[0]), to_vec2(contour[i] - contour[0]));
    };
    // The point farthest from the first one. Together they split the ring into two open lines, and
    // both are always kept.
    size_t opposite = 1;
    for (size_t i = 2; i < count; ++i) {
        if (reach(i) >= reach(opposite)) opposite = i;
    }

    Contour kept;
    // A stack whose earlier stretch lies on top, so points come out in contour order. The index
    // `count` stands for the first point again.
    for (std::vector<std::pair<size_t, size_t>> pending{{opposite, count}, {0, opposite}}; !pending.empty();) {
        const auto [first, last] = pending.back();
        pending.pop_back();
        size_t farthest = first;
        // Starting at the tolerance means that only points beyond it can split a stretch.
        double deviation = tolerance_units;
        for (size_t i = first + 1; i < last; ++i) {
            const double distance = distance_to_line(contour[i], contour[first], contour[last % count]);
            if (distance > deviation) std::tie(farthest, deviation) = std::pair(i, distance);
        }
        if (farthest == first) {
            // Only the start is kept; the end is the start of the next stretch.
            kept.push_back(contour[first]);
        } else {
            pending.emplace_back(farthest, last);
            pending.emplace_back(first, farthest);
        }
    }
    return kept;
}

// Halves go up: 7400 gives 5000 and 7500 gives 10000. It holds below zero too, where -2600 gives
// -5000.
int64_t nearest_line(int64_t coordinate) { return quarter_of(coordinate + quarter_side / 2) * quarter_side; }

// 4960 moves to 5000, while 4950, exactly at the tolerance, stays.
int64_t snap(int64_t coordinate) {
    const int64_t line = nearest_line(coordinate);
    return std::abs(coordinate - line) < tolerance_units ? line : coordinate;
}

/// Appends, in order, the corners of squares that lie within the tolerance of an edge, between its ends.
void append_corners_along(Contour& contour, StitchPoint from, StitchPoint to) {
    const StitchPoint along = to - from;
    // Walks the longer axis, so the slope is at most 1 either way. A corner within the tolerance
    // is then at most 71 units off along the other axis, and the nearest line there is the only
    // candidate. The ends must differ, or the slope divides by zero.
    const size_t major = std::abs(along.x) >= std::abs(along.y) ? 0 : 1;
    const size_t minor = 1 - major;
    const int64_t step = along[major] > 0 ? quarter_side : -quarter_side;
    const double slope = static_cast<double>(along[minor]) / static_cast<double>(along[major]);

    StitchPoint corner;
    // One step past the last line, which the loop thus includes. Both ends are rounded alike, so
    // the walk meets this value exactly.
    const int64_t end = nearest_line(to[major]) + step;
    for (corner[major] = nearest_line(from[major]); corner[major] != end; corner[major] += step) {
        corner[minor] =
            nearest_line(from[minor] + round_to<int64_t>(slope * static_cast<double>(corner[major] - from[major])));
        // Strict at both ends, so a corner that is already a point of the contour is not added
        // again.
        const bool between =
            dot(to_vec2(corner - from), to_vec2(along)) > 0 && dot(to_vec2(to - corner), to_vec2(along)) > 0;
        if (between && distance_to_line(corner, from, to) < tolerance_units) contour.push_back(corner);
    }
}

/// Each corner taken in bends the contour, which may bring it close to others.
Contour thread_through_corners(Contour contour) {
    for (int pass = 0; pass < max_threading_passes; ++pass) {
        std::vector<Segment> edges;
        append_edges(edges, contour);
        contour.clear();
        for (const Segment& edge : edges) {
            contour.push_back(edge.from);
            append_corners_along(contour, edge.from, edge.to);
        }
        // Each edge gives back its start, so equal sizes mean that no corner was added.
        if (contour.size() == edges.size()) break;
    }
    return contour;
}

// Applies the second distance to the result of the first.
Result<std::vector<Segment>> offset_outline(std::span<const Shape> footprint, double first, double second) {
    MARL_TRY(const std::vector<Shape> offset, offset_shapes(footprint, {first, second}));
    MARL_TRY(const std::vector<Shape> clean, clean_outline(offset));
    return edges_of(clean);
}

}  // namespace

StitchPoint to_stitch_point(const Lattice& lattice, Vec2 position) {
    // The limit is about 107 km each way. It keeps products of two coordinate differences within
    // 2^62, which 64 bits hold.
    const auto to_units = [](double metres) { return round_to<int64_t>(clamp(metres * units_per_m, -0x1p30, 0x1p30)); };
    return {to_units(position.x - lattice.x0), to_units(position.y - lattice.y0)};
}

Vec2 stitch_position(const Lattice& lattice, StitchPoint point) {
    return Vec2{lattice.x0, lattice.y0} + to_vec2(point) / units_per_m;
}

// All triangles must wind the same way, or the edges that neighbours share would not run in
// opposite ways and cancel. The swap means that the corners may no longer follow the order of the
// triangle's indices.
std::optional<PointTriangle> footprint_of(const Lattice& lattice, const LayerMesh& mesh, const Triangle& triangle) {
    PointTriangle corners;
    for (size_t i = 0; i < 3; ++i) corners[i] = to_stitch_point(lattice, mesh.positions[triangle[i]].xy());
    const double area = signed_area(corners);
    if (area == 0) return std::nullopt;
    if (area < 0) std::swap(corners[1], corners[2]);
    return corners;
}

Result<std::vector<Shape>> clean_outline(std::span<const Shape> shapes) {
    std::vector<Segment> edges;
    for (const Shape& shape : shapes) {
        for (const Contour& contour : shape) {
            Contour simple = simplify_contour(contour);
            // Snapping comes after the simplification, which could otherwise drop points just put
            // on a line, and before the threading, which follows the final edges.
            for (StitchPoint& point : simple) point = {snap(point.x), snap(point.y)};
            append_edges(edges, thread_through_corners(std::move(simple)));
        }
    }
    MARL_TRY(std::vector<Shape> clean, fill_edges(edges));
    const auto is_speck = [](const Contour& contour) { return std::abs(signed_area(contour)) < least_contour_area; };
    // Holes have a negative area, hence the absolute value. A hole is smaller than the contour
    // around it, so a shape that loses its outer contour loses its holes too and is left empty.
    for (Shape& shape : clean) std::erase_if(shape, is_speck);
    std::erase(clean, Shape{});
    return clean;
}

Result<RoadOutlines> road_outlines(const Lattice& lattice, const RoadMeshes& road) {
    MARL_TRY(const std::vector<Shape> footprint, fill_edges(footprint_edges(lattice, road)));
    // Out and back closes the cracks; in and back drops the parts too narrow to hide a skirt.
    const std::array<double, 2> first_offsets = {tolerance_units, -skirt_units - tolerance_units};
    const std::array<double, 2> second_offsets = {-tolerance_units, tolerance_units};
    std::array<Result<std::vector<Segment>>, 2> outlines;
    parallel_for(2, [&](size_t i) { outlines[i] = offset_outline(footprint, first_offsets[i], second_offsets[i]); });

    // Errors are passed on only here, once both tasks have ended.
    RoadOutlines result;
    MARL_TRY(result.edge, std::move(outlines[0]));
    MARL_TRY(result.inner, std::move(outlines[1]));
    return result;
}

}  // namespace marl::stage
