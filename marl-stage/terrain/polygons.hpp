#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "marl-base/result.hpp"
#include "marl-base/vec.hpp"

// Polygon operations on whole-number points. The only file that knows the geometry library is polygons.cpp.

namespace marl::stage {

/// Coordinates stay within ±2^30, so that cross products are exact.
using StitchPoint = Vector2<int64_t>;

[[nodiscard]] inline Vec2 to_vec2(StitchPoint point) {
    return {static_cast<double>(point.x), static_cast<double>(point.y)};
}

struct Segment {
    StitchPoint from;
    StitchPoint to;
};

/// A closed ring; the first point is not repeated.
using Contour = std::vector<StitchPoint>;

/// An outer contour, counter-clockwise, then its holes, clockwise.
using Shape = std::vector<Contour>;

using PointTriangle = std::array<StitchPoint, 3>;

/// Positive for a counter-clockwise contour.
[[nodiscard]] double signed_area(std::span<const StitchPoint> contour);

void append_edges(std::vector<Segment>& edges, std::span<const StitchPoint> contour);
[[nodiscard]] std::vector<Segment> edges_of(std::span<const Shape> shapes);

/// The faces into which the segments, each of some length, divide the plane. Crossings are rounded to whole points.
[[nodiscard]] Result<std::vector<Shape>> faces_between(std::span<const Segment> segments);

/// The area that closed rings of directed edges wind around: the non-zero fill rule.
[[nodiscard]] Result<std::vector<Shape>> fill_edges(std::span<const Segment> edges);

/// Grows the shapes by each distance in turn (a negative one shrinks them), with bevelled corners.
[[nodiscard]] Result<std::vector<Shape>> offset_shapes(std::span<const Shape> shapes,
                                                       std::initializer_list<double> distances);

/// Counter-clockwise triangles, none flat, that use all of the shape's vertices and no other.
[[nodiscard]] Result<std::vector<PointTriangle>> triangulate(const Shape& shape);

}  // namespace marl::stage
