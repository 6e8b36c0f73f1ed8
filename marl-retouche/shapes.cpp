/*
 * Places the edits' geographic strokes and polygons in a flat frame in metres, and answers
 * distance and containment questions about them. `prepare_stroke` fills the gaps of a path with
 * extra points, then files each point's number under a square cell of side `rayon`.
 * `stroke_distance` relies on that side to look in nine cells only, so a stroke whose points or
 * radius change needs its index rebuilt.
 */
#include "marl-retouche/shapes.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/math.hpp"

namespace marl::retouche {
namespace {

constexpr double metres_per_degree = 111319.49079327357;
constexpr size_t max_stroke_points = 20000;
constexpr double stamp_spacing_radii = 0.25;

std::vector<Vec2> densify(std::span<const Vec2> path, Vec2 offset, double spacing_m) {
    std::vector<Vec2> points;
    for (const Vec2 relative : path) {
        const Vec2 to = offset + relative;
        if (!points.empty()) {
            // A copy, since the loop below appends to `points` while still measuring from this
            // start.
            const Vec2 from = points.back();
            // A gap of 9 m at a spacing of 4 gives 3 steps, so two points are inserted, 3 m apart.
            // A repeated point gives 0 steps and inserts none.
            const double steps = std::ceil(hypot(to - from) / spacing_m);
            for (double k = 1; k < steps && points.size() < max_stroke_points; ++k) {
                points.push_back(from + (to - from) * (k / steps));
            }
        }
        // At the cap the rest of the path is dropped.
        if (points.size() == max_stroke_points) break;
        points.push_back(to);
    }
    return points;
}

/// Key of the index cell that lies (`columns`, `rows`) cells from the one holding `point`.
uint64_t cell_key(Vec2 point, double side_m, int columns = 0, int rows = 0) {
    const IndexCell held = index_cell_of(point, side_m);
    return index_key({held.col + columns, held.row + rows});
}

}  // namespace

IndexCell index_cell_of(Vec2 point, double side_m) {
    // Rounds down rather than towards zero: with a side of 10, x = -0.5 falls in cell -1, not in
    // cell 0 with x = 0.5.
    return {to_int<int32_t>(std::floor(point.x / side_m)), to_int<int32_t>(std::floor(point.y / side_m))};
}

IndexCell index_cell_of(uint64_t key) { return {static_cast<int32_t>(key >> 32), static_cast<int32_t>(key)}; }

uint64_t index_key(IndexCell cell) {
    // The casts to unsigned stop a negative row from spreading its sign bits over the column's
    // half of the key.
    return uint64_t{static_cast<uint32_t>(cell.col)} << 32 | static_cast<uint32_t>(cell.row);
}

Vec2 to_local(Geo point, Geo origin) {
    // One scale, taken at the origin's latitude, serves every point: at 60° a degree of longitude
    // counts half as many metres as one of latitude.
    const double east_scale = std::cos(to_radians(origin.lat)) * metres_per_degree;
    return {(point.lon - origin.lon) * east_scale, (point.lat - origin.lat) * metres_per_degree};
}

std::vector<Vec2> to_local(const Zone& zone, Geo origin) {
    const Vec2 offset = to_local(zone.o, origin);
    std::vector<Vec2> polygon = zone.poly;
    // Corners are stored in metres from the zone's own origin, so a shift is enough.
    for (Vec2& corner : polygon) corner = corner + offset;
    return polygon;
}

Stroke prepare_stroke(const Trait& trait, Geo origin) {
    Stroke stroke;
    stroke.origin = to_local(trait.o, origin);
    stroke.rayon = trait.rayon;
    stroke.force = trait.force;
    stroke.douceur = trait.douceur;
    stroke.points = densify(trait.pts, stroke.origin, stamp_spacing_radii * trait.rayon);
    for (uint32_t i = 0; i < stroke.points.size(); ++i) {
        stroke.index[cell_key(stroke.points[i], stroke.rayon)].push_back(i);
    }
    return stroke;
}

std::optional<double> stroke_distance(const Stroke& stroke, Vec2 point) {
    double nearest_squared = infinity;
    // Cells are as wide as the radius, so a point within reach lies at most one cell away in each
    // direction.
    for (int rows = -1; rows <= 1; ++rows) {
        for (int columns = -1; columns <= 1; ++columns) {
            const auto cell = stroke.index.find(cell_key(point, stroke.rayon, columns, rows));
            if (cell == stroke.index.end()) continue;
            for (const uint32_t i : cell->second) {
                const Vec2 offset = stroke.points[i] - point;
                nearest_squared = std::min(nearest_squared, dot(offset, offset));
            }
        }
    }
    const double nearest = std::sqrt(nearest_squared);
    // With no point in the nine cells, the distance is still infinite and fails this test.
    return nearest <= stroke.rayon ? std::optional(nearest) : std::nullopt;
}

double stroke_falloff(const Stroke& stroke, Vec2 point) {
    const auto distance_m = stroke_distance(stroke, point);
    return distance_m ? brush_weight(stroke, *distance_m) : 0;
}

bool polygon_contains(std::span<const Vec2> polygon, Vec2 point) {
    bool inside = false;
    for (size_t i = 0, previous = polygon.size() - 1; i < polygon.size(); previous = i++) {
        const Vec2 a = polygon[i];
        const Vec2 b = polygon[previous];
        // Counts the edges crossed to the right of the point. Comparing with a strict `>` on both
        // ends gives a corner at the point's own height to one side only, and rules out level
        // edges, whose division would be by zero.
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

Rect extent_of(std::span<const Vec2> points) {
    Rect extent;
    for (const Vec2 point : points) extent.include(point);
    return extent;
}

Rect extent_of(const Stroke& stroke) { return grown(extent_of(stroke.points), stroke.rayon); }

Rect extent_around(Vec2 centre, double radius_m) { return grown({centre, centre}, radius_m); }

Rect grown(const Rect& extent, double margin_m) {
    const Vec2 margin{margin_m, margin_m};
    return {extent.min - margin, extent.max + margin};
}

Rect united(const Rect& a, const Rect& b) {
    return {{min_of(a.min.x, b.min.x), min_of(a.min.y, b.min.y)}, {max_of(a.max.x, b.max.x), max_of(a.max.y, b.max.y)}};
}

}  // namespace marl::retouche
