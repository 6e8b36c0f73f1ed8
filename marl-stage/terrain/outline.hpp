#pragma once

#include <span>
#include <vector>

#include "marl-stage/corridor/lattice.hpp"
#include "marl-stage/corridor/road_mesh.hpp"
#include "marl-stage/terrain/polygons.hpp"

namespace marl::stage {

/// The stitching counts in tenths of a millimetre from the lattice's corner, so that it knows exactly which points
/// lie on the terrain's lines.
inline constexpr int64_t units_per_m = 10000;

/// The stitching is cut into squares of this side, four to a terrain cell.
inline constexpr int64_t quarter_side = units_per_m / 2;

[[nodiscard]] StitchPoint to_stitch_point(const Lattice& lattice, Vec2 position);
[[nodiscard]] Vec2 stitch_position(const Lattice& lattice, StitchPoint point);

/// The column or row of squares that a coordinate lies in.
[[nodiscard]] constexpr int64_t quarter_of(int64_t coordinate) {
    return coordinate / quarter_side - (coordinate % quarter_side < 0 ? 1 : 0);
}

/// The corners of a road triangle, counter-clockwise; none when it is flat at this precision.
[[nodiscard]] std::optional<PointTriangle> footprint_of(const Lattice& lattice, const LayerMesh& mesh,
                                                        const Triangle& triangle);

/// Directed edges, with the road on their left.
struct RoadOutlines {
    std::vector<Segment> edge;   ///< The road's edge, hairline cracks closed.
    std::vector<Segment> inner;  ///< 0.1 m inside it.
};

[[nodiscard]] Result<RoadOutlines> road_outlines(const Lattice& lattice, const RoadMeshes& road);

/// Simplifies contours to 5 mm and leads them exactly through the lines and corners of the squares wherever they come
/// that close, so that cutting along those lines leaves no slivers. Drops specks.
[[nodiscard]] Result<std::vector<Shape>> clean_outline(std::span<const Shape> shapes);

}  // namespace marl::stage
