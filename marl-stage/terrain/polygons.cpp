/*
 * Does the polygon work of the stitching with GEOS, and converts between its geometries and
 * contours of whole units. Segments are cut where they meet and turned into the faces they
 * enclose; a caller gets either all of those faces or the union of the ones that the edges wind
 * around. Shapes can also be offset and cut into triangles. Every operation opens its own session,
 * and everything handed back is plain data that outlives it.
 */
#include "marl-stage/terrain/polygons.hpp"

#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "marl-base/math.hpp"
#include "marl-stage/terrain/winding.hpp"

namespace marl::stage {
namespace {

// One stitching unit. Noding and unions on this grid give whole coordinates, so rounding them
// afterwards moves nothing.
constexpr double grid_size = 1;

/// Up to this many segments, trying every pair for a crossing is cheaper than having them noded.
constexpr size_t few_segments = 48;

// Destroying needs the session's handle, so a geometry must go before its `Geos`. Declaring the
// session first in each function sees to that.
struct Destroy {
    GEOSContextHandle_t handle;
    void operator()(GEOSGeometry* geometry) const { GEOSGeom_destroy_r(handle, geometry); }
};
using Geometry = std::unique_ptr<GEOSGeometry, Destroy>;

/// A session with the library, for one thread, and the conversions to and from its geometries.
class Geos {
public:
    Geos() : handle(GEOS_init_r()) {
        // The library keeps the address of `error_`, which is why a session can be neither copied
        // nor moved.
        GEOSContext_setErrorMessageHandler_r(
            handle, [](const char* message, void* error) { *static_cast<std::string*>(error) = message; }, &error_);
    }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;
    ~Geos() { GEOS_finish_r(handle); }

    /// Takes over what an operation returned; null stands for its failure.
    [[nodiscard]] Result<Geometry> own(GEOSGeometry* geometry) const {
        if (!geometry) return invalid("spéciale", "découpe du terrain impossible : {}", error_);
        return Geometry(geometry, {handle});
    }

    // The collection takes ownership of the parts, which the caller must not destroy.
    [[nodiscard]] Result<Geometry> collect(int type, std::vector<GEOSGeometry*> parts) const {
        return own(GEOSGeom_createCollection_r(handle, type, parts.data(), static_cast<unsigned>(parts.size())));
    }

    // The pointers belong to the collection and last no longer than it does. A lone polygon counts
    // as a collection of one, and empty parts are left out.
    [[nodiscard]] std::vector<const GEOSGeometry*> parts_of(const Geometry& collection) const {
        std::vector<const GEOSGeometry*> parts;
        for (int i = 0; i < GEOSGetNumGeometries_r(handle, collection.get()); ++i) {
            const GEOSGeometry* part = GEOSGetGeometryN_r(handle, collection.get(), i);
            if (!GEOSisEmpty_r(handle, part)) parts.push_back(part);
        }
        return parts;
    }

    // The caller owns the bare pointer until it gives it to `collect` or `own`.
    [[nodiscard]] GEOSGeometry* new_line(std::span<const StitchPoint> points) const {
        return GEOSGeom_createLineString_r(handle, new_sequence(points, points.size()));
    }

    // The first contour is the outer one and the others are holes, so the shape must have at least
    // one.
    [[nodiscard]] GEOSGeometry* new_polygon(const Shape& shape) const {
        std::vector<GEOSGeometry*> rings;
        for (const Contour& contour : shape) {
            // One point more than the contour has, because the library wants rings that end where
            // they start.
            rings.push_back(GEOSGeom_createLinearRing_r(handle, new_sequence(contour, contour.size() + 1)));
        }
        return GEOSGeom_createPolygon_r(handle, rings[0], rings.data() + 1, static_cast<unsigned>(rings.size() - 1));
    }

    // Outer contours come out counter-clockwise and holes clockwise, whatever the library
    // returned, so the filled side is on the left of every edge.
    [[nodiscard]] std::vector<Shape> shapes_of(const Geometry& polygons) const {
        std::vector<Shape> shapes;
        for (const GEOSGeometry* polygon : parts_of(polygons)) {
            Shape& shape = shapes.emplace_back();
            shape.push_back(contour_of(GEOSGetExteriorRing_r(handle, polygon), true));
            for (int i = 0; i < GEOSGetNumInteriorRings_r(handle, polygon); ++i) {
                shape.push_back(contour_of(GEOSGetInteriorRingN_r(handle, polygon, i), false));
            }
        }
        return shapes;
    }

    const GEOSContextHandle_t handle;

private:
    /// `count` points, going round again after the last.
    [[nodiscard]] GEOSCoordSequence* new_sequence(std::span<const StitchPoint> points, size_t count) const {
        GEOSCoordSequence* sequence = GEOSCoordSeq_create_r(handle, static_cast<unsigned>(count), 2);
        for (unsigned i = 0; i < count; ++i) {
            const Vec2 point = to_vec2(points[i % points.size()]);
            GEOSCoordSeq_setXY_r(handle, sequence, i, point.x, point.y);
        }
        return sequence;
    }

    [[nodiscard]] Contour contour_of(const GEOSGeometry* ring, bool counter_clockwise) const {
        const GEOSCoordSequence* sequence = GEOSGeom_getCoordSeq_r(handle, ring);
        unsigned count = 0;
        GEOSCoordSeq_getSize_r(handle, sequence, &count);
        Contour contour;
        // Leaves out the last point, which repeats the first; an empty ring gives an empty
        // contour.
        for (unsigned i = 0; i + 1 < count; ++i) {
            Vec2 point;
            GEOSCoordSeq_getXY_r(handle, sequence, i, &point.x, &point.y);
            // Offsets do not work on the grid, so their corners are rounded to whole units here.
            contour.push_back({round_to<int64_t>(point.x), round_to<int64_t>(point.y)});
        }
        if ((signed_area(contour) > 0) != counter_clockwise) std::ranges::reverse(contour);
        return contour;
    }

    std::string error_;
};

// Twice the signed area of the triangle: positive when `to` lies left of the line, 0 when all
// three are in line.
int64_t turn(StitchPoint from, StitchPoint through, StitchPoint to) { return cross(through - from, to - from); }

// Strictly between the ends. For a segment from (0, 0) to (10, 0), the point (4, 0) gives -4 * 6 =
// -24, while an end gives 0 and does not count.
bool lies_inside(StitchPoint point, const Segment& segment) {
    return turn(segment.from, segment.to, point) == 0 && dot(segment.from - point, segment.to - point) < 0;
}

// Strict on both sides, so touching the line is no crossing. Two segments cross only if each
// straddles the line of the other.
bool straddles(const Segment& segment, const Segment& line) {
    const int64_t from_side = turn(line.from, line.to, segment.from);
    const int64_t to_side = turn(line.from, line.to, segment.to);
    return (from_side < 0 && to_side > 0) || (from_side > 0 && to_side < 0);
}

// Whether the segments can be polygonized as they are. Repeated ones, in either direction, ends
// that touch the middle of another, overlaps and crossings all need noding first.
bool meet_at_ends_only(std::span<const Segment> segments) {
    for (const Segment& one : segments) {
        for (const Segment& other : segments) {
            if (&one == &other) continue;
            const bool same =
                (one.from == other.from && one.to == other.to) || (one.from == other.to && one.to == other.from);
            if (same || lies_inside(one.from, other) || lies_inside(one.to, other)) return false;
            if (straddles(one, other) && straddles(other, one)) return false;
        }
    }
    return true;
}

/// Joins segments end to end. The library's noder is quadratic on many short lines that come in order.
std::vector<std::vector<StitchPoint>> chain_segments(std::span<const Segment> segments) {
    // Maps each start to the ends of the segments that leave it.
    std::multimap<std::pair<int64_t, int64_t>, StitchPoint> unused;
    for (const auto& [from, to] : segments) unused.emplace(std::pair(from.x, from.y), to);

    std::vector<std::vector<StitchPoint>> chains;
    while (!unused.empty()) {
        auto next = unused.begin();
        std::vector<StitchPoint>& chain = chains.emplace_back(1, StitchPoint{next->first.first, next->first.second});
        // Follows unused segments until none starts where the chain ends, then a new chain begins.
        // Each segment is used once: A to B, B to C and C to A become the chain A, B, C, A.
        for (; next != unused.end(); next = unused.find({chain.back().x, chain.back().y})) {
            chain.push_back(next->second);
            unused.erase(next);
        }
    }
    return chains;
}

Result<Geometry> polygonize(const Geos& geos, std::span<const Segment> segments) {
    // The count is tested first, so the comparison of all pairs runs on 48 segments at most.
    const bool needs_noding = segments.size() > few_segments || !meet_at_ends_only(segments);
    std::vector<GEOSGeometry*> parts;
    if (needs_noding) {
        for (const auto& chain : chain_segments(segments)) parts.push_back(geos.new_line(chain));
    } else {
        for (const auto& [from, to] : segments) parts.push_back(geos.new_line(std::array{from, to}));
    }
    MARL_TRY(Geometry lines, geos.collect(GEOS_MULTILINESTRING, std::move(parts)));
    if (needs_noding) {
        // A union of lines cuts them at every crossing and merges the repeated parts, which
        // polygonizing needs to find the faces.
        MARL_TRY(lines, geos.own(GEOSUnaryUnionPrec_r(geos.handle, lines.get(), grid_size)));
    }
    const GEOSGeometry* input = lines.get();
    // Gives every enclosed face, including those that are holes to the caller. The input is only
    // borrowed.
    return geos.own(GEOSPolygonize_r(geos.handle, &input, 1));
}

// Three corners in line fail the test too, as a fan could make a flat triangle of them.
bool is_strictly_convex(const Contour& contour) {
    for (size_t i = 0; i < contour.size(); ++i) {
        if (turn(contour[i], contour[(i + 1) % contour.size()], contour[(i + 2) % contour.size()]) <= 0) return false;
    }
    return true;
}

}  // namespace

// Adds up the triangles that fan out from the first point; those that wind the other way are
// subtracted, so it holds for concave contours. Positive when counter-clockwise, 0 for fewer than
// three points.
double signed_area(std::span<const StitchPoint> contour) {
    double twice = 0;
    for (size_t i = 2; i < contour.size(); ++i)
        twice += static_cast<double>(turn(contour[0], contour[i - 1], contour[i]));
    return twice / 2;
}

void append_edges(std::vector<Segment>& edges, std::span<const StitchPoint> contour) {
    for (size_t i = 0; i < contour.size(); ++i) {
        // The last point is joined to the first. Points that coincide after rounding or snapping
        // give no edge.
        const Segment edge{contour[i], contour[(i + 1) % contour.size()]};
        if (edge.from != edge.to) edges.push_back(edge);
    }
}

std::vector<Segment> edges_of(std::span<const Shape> shapes) {
    std::vector<Segment> edges;
    for (const Shape& shape : shapes) {
        for (const Contour& contour : shape) append_edges(edges, contour);
    }
    return edges;
}

// The direction of the segments does not matter here, unlike in `fill_edges`.
Result<std::vector<Shape>> faces_between(std::span<const Segment> segments) {
    const Geos geos;
    MARL_TRY(const Geometry faces, polygonize(geos, segments));
    return geos.shapes_of(faces);
}

Result<std::vector<Shape>> fill_edges(std::span<const Segment> edges) {
    const Geos geos;
    const WindingIndex winding(edges);
    MARL_TRY(const Geometry faces, polygonize(geos, edges));

    std::vector<const GEOSGeometry*> filled;
    // No edge passes through a face, so one point inside it decides for all of it.
    for (const GEOSGeometry* face : geos.parts_of(faces)) {
        // A centroid could fall outside a concave face or in its hole; this point lies within.
        MARL_TRY(const Geometry inner_point, geos.own(GEOSPointOnSurface_r(geos.handle, face)));
        Vec2 inside;
        GEOSGeomGetX_r(geos.handle, inner_point.get(), &inside.x);
        GEOSGeomGetY_r(geos.handle, inner_point.get(), &inside.y);
        if (winding.covers(inside)) filled.push_back(face);
    }

    std::vector<GEOSGeometry*> copies;
    // The faces still belong to `faces`, and the new collection will own its parts, so without
    // copies both would free them.
    for (const GEOSGeometry* face : filled) copies.push_back(GEOSGeom_clone_r(geos.handle, face));
    MARL_TRY(const Geometry pieces, geos.collect(GEOS_GEOMETRYCOLLECTION, std::move(copies)));
    // Melts the borders between neighbouring faces, which leaves only the outline of the whole.
    MARL_TRY(const Geometry area, geos.own(GEOSUnaryUnionPrec_r(geos.handle, pieces.get(), grid_size)));
    return geos.shapes_of(area);
}

Result<std::vector<Shape>> offset_shapes(std::span<const Shape> shapes, std::initializer_list<double> distances) {
    constexpr int arc_segments = 8;  // Neither matters with bevelled corners.
    constexpr double mitre_limit = 5;
    const Geos geos;
    std::vector<GEOSGeometry*> polygons;
    for (const Shape& shape : shapes) polygons.push_back(geos.new_polygon(shape));
    MARL_TRY(Geometry area, geos.collect(GEOS_MULTIPOLYGON, std::move(polygons)));
    // Each distance applies to the result of the one before; positive ones grow the area and
    // negative ones shrink it. Rounding waits until the last is done.
    for (const double distance : distances) {
        MARL_TRY(area, geos.own(GEOSBufferWithStyle_r(geos.handle, area.get(), distance, arc_segments,
                                                      GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_BEVEL, mitre_limit)));
    }
    return geos.shapes_of(area);
}

Result<std::vector<PointTriangle>> triangulate(const Shape& shape) {
    std::vector<PointTriangle> triangles;
    const Contour& outer = shape.front();
    // A convex shape without holes needs no library: a fan from its first corner gives two
    // triangles fewer than it has corners.
    if (shape.size() == 1 && is_strictly_convex(outer)) {
        for (size_t i = 2; i < outer.size(); ++i) triangles.push_back({outer[0], outer[i - 1], outer[i]});
        return triangles;
    }

    const Geos geos;
    MARL_TRY(const Geometry polygon, geos.own(geos.new_polygon(shape)));
    MARL_TRY(const Geometry pieces, geos.own(GEOSConstrainedDelaunayTriangulation_r(geos.handle, polygon.get())));
    for (const Shape& piece : geos.shapes_of(pieces)) {
        const Contour& corners = piece.front();
        // Contours from `shapes_of` wind counter-clockwise, so this drops only triangles that
        // rounding has made flat.
        if (signed_area(corners) > 0) triangles.push_back({corners[0], corners[1], corners[2]});
    }
    return triangles;
}

}  // namespace marl::stage
