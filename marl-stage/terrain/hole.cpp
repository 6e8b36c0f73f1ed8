/*
 * Finds the terrain cells to take away around the road, and the triangles that fill what is left
 * between the remaining cells and the road's inner outline. The outlines become traces sorted by
 * square, which first help to choose the removed cells and are then looked up square by square
 * while each removed cell is stitched. Every cell is two squares by two, and positions are whole
 * units, so points can be compared exactly. Rows are stitched in parallel but joined in order,
 * which keeps the result the same for any number of threads.
 */
#include "marl-stage/terrain/hole.hpp"

#include <algorithm>
#include <tuple>

#include "marl-base/math.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/segment.hpp"
#include "marl-stage/terrain/winding.hpp"

// The outlines are first broken wherever they cross a line of the half-metre squares. Both squares then see the same
// rounded crossing, so that each can be cut and triangulated by itself and still meet its neighbours exactly.

namespace marl::stage {
namespace {

constexpr double on_edge_units = 2;

/// What an outline leaves in one square: a segment through it, or a point (a segment of no length) on its border.
struct Trace {
    int64_t row = 0;
    int64_t column = 0;
    Segment segment;
    bool is_road_edge = false;
};

// Both the sort in `trace_outlines` and the search in `stitch_row` use this key, and must go on
// sharing it.
std::pair<int64_t, int64_t> square_of(const Trace& trace) { return {trace.row, trace.column}; }

bool is_square_corner(StitchPoint point) { return point.x % quarter_side == 0 && point.y % quarter_side == 0; }

/// The ends of an edge and its crossings with the lines of the squares, in order.
std::vector<StitchPoint> break_at_lines(const Segment& edge) {
    std::vector<std::pair<double, StitchPoint>> stops{{0, edge.from}, {1, edge.to}};
    const Vec2 along = to_vec2(edge.to - edge.from);
    for (const size_t axis : {0, 1}) {
        const auto [low, high] = std::minmax({edge.from[axis], edge.to[axis]});
        // Starts at the first line strictly above `low` and stops before `high`, so an end that
        // lies on a line is not added twice. An edge from half a side to two and a half sides is
        // broken at one and two sides. An edge parallel to the lines never enters the loop, so
        // there is no division by zero.
        for (int64_t line = (quarter_of(low) + 1) * quarter_side; line < high; line += quarter_side) {
            const double t = static_cast<double>(line - edge.from[axis]) / along[axis];
            // On the crossed axis, rounding gives back the whole number `line - edge.from[axis]`.
            // The point thus lies exactly on the line, which the remainder tests in `add_traces`
            // rely on.
            stops.emplace_back(t,
                               edge.from + StitchPoint{round_to<int64_t>(along.x * t), round_to<int64_t>(along.y * t)});
        }
    }
    std::ranges::stable_sort(stops, {}, [](const auto& stop) { return stop.first; });
    std::vector<StitchPoint> points;
    for (const auto& [t, point] : stops) {
        // An edge through a corner of a square crosses two lines at one point, and rounding can
        // merge a crossing with an end. Dropping the repeats leaves no segment without length; an
        // edge of no length leaves one point and no trace.
        if (points.empty() || points.back() != point) points.push_back(point);
    }
    return points;
}

void add_traces(std::vector<Trace>& traces, const Segment& segment, bool is_road_edge) {
    const auto [from, to] = segment;
    const bool on_column_line = from.x % quarter_side == 0;
    const bool on_row_line = from.y % quarter_side == 0;
    if (on_column_line || on_row_line) {
        // One unit less falls in another square only when the coordinate is on a line. A point on
        // a side therefore goes to the two squares that share it, and a corner to all four. Only
        // `from` is recorded, as `to` is the start of the next segment.
        for (int64_t row = quarter_of(from.y - 1); row <= quarter_of(from.y); ++row) {
            for (int64_t column = quarter_of(from.x - 1); column <= quarter_of(from.x); ++column) {
                traces.push_back({row, column, {from, from}, is_road_edge});
            }
        }
    }
    // A segment along a line passes through the inside of no square. The squares beside it already
    // have that stretch as part of their border.
    const bool follows_line = (on_column_line && to.x == from.x) || (on_row_line && to.y == from.y);
    if (follows_line) return;
    // The smaller coordinates choose the square, since an end may lie on its far side: a segment
    // from 2 sides back to 1.5 lies in column 1, though its start alone would give column 2.
    traces.push_back({quarter_of(std::min(from.y, to.y)), quarter_of(std::min(from.x, to.x)), segment, is_road_edge});
}

/// Sorted by square.
std::vector<Trace> trace_outlines(const RoadOutlines& outlines) {
    std::vector<Trace> traces;
    for (const bool is_road_edge : {true, false}) {
        for (const Segment& edge : is_road_edge ? outlines.edge : outlines.inner) {
            const std::vector<StitchPoint> points = break_at_lines(edge);
            for (size_t i = 1; i < points.size(); ++i) add_traces(traces, {points[i - 1], points[i]}, is_road_edge);
        }
    }
    std::ranges::stable_sort(traces, {}, square_of);
    return traces;
}

std::vector<uint8_t> cells_to_remove(const Lattice& lattice, const RoadMeshes& road, std::span<const Trace> traces) {
    const size_t columns = lattice.nx - 1;
    const size_t rows = lattice.ny - 1;
    std::vector<uint8_t> removed(columns * rows);
    // The upper limit puts a point on the far border into the last cell: with 10 columns, an
    // offset of 10 gives column 9.
    const auto column_of = [&](double x) { return std::min(floor_to<size_t>(x - lattice.x0), columns - 1); };
    const auto row_of = [&](double y) { return std::min(floor_to<size_t>(y - lattice.y0), rows - 1); };
    for (const LayerMesh* mesh : road.all()) {
        for (const Triangle& triangle : mesh->triangles) {
            if (!footprint_of(lattice, *mesh, triangle)) continue;
            const Rect box = plan_bounds(mesh->positions, triangle);
            // The whole box of the triangle is taken, including cells that the triangle itself
            // misses. That leaves no gap, because every removed cell is stitched again wherever
            // the road does not cover it.
            for (size_t row = row_of(box.min.y); row <= row_of(box.max.y); ++row) {
                for (size_t column = column_of(box.min.x); column <= column_of(box.max.x); ++column) {
                    removed[row * columns + column] = 1;
                }
            }
        }
    }
    // Cleaning can push an outline onto a cell that the road only grazes. If that cell stayed, it would lack the
    // vertex.
    for (const Trace& trace : traces) {
        const auto [from, to] = trace.segment;
        // A point on the low border also belongs to squares at row or column -1. These are dropped
        // before the halving below, which rounds towards zero and would turn -1 into cell 0.
        if (trace.row < 0 || trace.column < 0 || (from == to && is_square_corner(from))) continue;
        const auto row = static_cast<size_t>(trace.row / 2);
        const auto column = static_cast<size_t>(trace.column / 2);
        if (row < rows && column < columns) removed[row * columns + column] = 1;
    }
    return removed;
}

/// The corners of a square and the outlines' points on its sides, counter-clockwise.
Contour square_border(StitchPoint low, std::span<const Trace> traces) {
    Contour border{low, low + StitchPoint{quarter_side, 0}, low + StitchPoint{quarter_side, quarter_side},
                   low + StitchPoint{0, quarter_side}};
    for (const Trace& trace : traces) {
        if (trace.segment.from == trace.segment.to) border.push_back(trace.segment.from);
    }
    // Sorts by the distance walked around the square from `low`. For a side of 4, the point (1, 0)
    // gives 1, (4, 1) gives 5, (1, 4) gives 11 and (0, 1) gives 15. Equal points end up next to
    // each other, as `unique` needs.
    std::ranges::stable_sort(border, {}, [&](StitchPoint point) {
        const auto [x, y] = point - low;
        return x >= y ? x + y : 4 * quarter_side - x - y;
    });
    border.erase(std::ranges::unique(border).begin(), border.end());
    return border;
}

Result<std::vector<Shape>> cut_square(StitchPoint low, std::span<const Trace> traces) {
    const Contour border = square_border(low, traces);
    std::vector<Segment> segments;
    for (const Trace& trace : traces) {
        if (trace.segment.from != trace.segment.to) segments.push_back(trace.segment);
    }
    // With nothing passing through, the square is a single face, but its border keeps the
    // outlines' points so that it meets its neighbours.
    if (segments.empty()) return std::vector<Shape>{{border}};
    append_edges(segments, border);
    return faces_between(segments);
}

// Traces of no length count too, so a point of the road's edge on a shared side is marked in each
// of the squares that share it.
StitchVertex classify(StitchPoint point, std::span<const Trace> traces) {
    return {point, std::ranges::any_of(traces, [&](const Trace& trace) {
                return trace.is_road_edge && distance_to_segment(to_vec2(point), to_vec2(trace.segment.from),
                                                                 to_vec2(trace.segment.to)) <= on_edge_units;
            })};
}

/// Adds the pieces of a square that lie outside the road's inner outline.
Result<> stitch_square(StitchPoint low, std::span<const Trace> traces, const WindingIndex& under_road,
                       std::vector<StitchTriangle>& out) {
    // No outline passes through such a square, so it lies wholly under the road or wholly outside,
    // and its centre answers for all of it. A square without traces counts as whole.
    const bool is_whole =
        std::ranges::all_of(traces, [](const Trace& trace) { return trace.segment.from == trace.segment.to; });
    if (is_whole && under_road.covers(to_vec2(low) + Vec2{0.5, 0.5} * quarter_side)) return {};

    MARL_TRY(const std::vector<Shape> pieces, cut_square(low, traces));
    for (const Shape& piece : pieces) {
        MARL_TRY(const std::vector<PointTriangle> triangles, triangulate(piece));
        if (triangles.empty()) continue;
        // A piece lies entirely on one side of the inner outline, so one point decides for it. The
        // middle of its largest triangle is used because it keeps away from the sides, where
        // rounding could tip the answer. The empty case is skipped above, as `max` needs an
        // element.
        const auto [a, b, c] =
            std::ranges::max(triangles, {}, [](const PointTriangle& one) { return signed_area(one); });
        if (under_road.covers(to_vec2(a + b + c) / 3)) continue;
        for (const PointTriangle& corners : triangles) {
            out.push_back({classify(corners[0], traces), classify(corners[1], traces), classify(corners[2], traces)});
        }
    }
    return {};
}

Result<std::vector<StitchTriangle>> stitch_row(int64_t cell_row, std::span<const uint8_t> removed,
                                               std::span<const Trace> traces, const WindingIndex& under_road) {
    std::vector<StitchTriangle> triangles;
    for (size_t cell = 0; cell < removed.size(); ++cell) {
        if (!removed[cell]) continue;
        for (int64_t quarter = 0; quarter < 4; ++quarter) {
            // Quarter 2 of cell 5 in cell row 3 is the square at row 7, column 10.
            const int64_t row = 2 * cell_row + quarter / 2;
            const int64_t column = 2 * static_cast<int64_t>(cell) + quarter % 2;
            // The binary search needs `traces` sorted by `square_of`. A square that no outline
            // touches gets an empty range, and is still stitched.
            const auto found = std::ranges::equal_range(traces, std::pair(row, column), {}, square_of);
            MARL_TRY(stitch_square(StitchPoint{column, row} * quarter_side, found, under_road, triangles));
        }
    }
    return triangles;
}

}  // namespace

Result<StitchResult> stitch_hole(const Lattice& lattice, const RoadMeshes& road) {
    // Fewer than two vertices a side make no cell, and leaving here keeps the subtractions of one
    // below in range.
    if (lattice.nx < 2 || lattice.ny < 2) return StitchResult{};
    MARL_TRY(check_lattice_size(lattice));

    MARL_TRY(const RoadOutlines outlines, road_outlines(lattice, road));
    const std::vector<Trace> traces = trace_outlines(outlines);
    const WindingIndex under_road(outlines.inner);
    // The removed cells must be complete before the loop, since each row looks into them.
    StitchResult result{cells_to_remove(lattice, road, traces)};

    const size_t columns = lattice.nx - 1;
    std::vector<Result<std::vector<StitchTriangle>>> rows(lattice.ny - 1);
    // Each task writes only its own element of `rows` and reads the rest, so no lock is needed.
    parallel_for(rows.size(), [&](size_t row) {
        const auto removed = std::span(result.removed_cells).subspan(row * columns, columns);
        rows[row] = stitch_row(static_cast<int64_t>(row), removed, traces, under_road);
    });
    // Failures are looked at only now, in row order, so that the lowest failing row is the one
    // reported, whichever finished first.
    for (auto& row : rows) {
        MARL_TRY(const std::vector<StitchTriangle> triangles, std::move(row));
        result.triangles.insert(result.triangles.end(), triangles.begin(), triangles.end());
    }
    return result;
}

}  // namespace marl::stage
