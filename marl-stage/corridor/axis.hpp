#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "marl-base/small_vector.hpp"
#include "marl-base/vec.hpp"
#include "marl-stage/corridor/point_cells.hpp"
#include "marl-stage/corridor/route.hpp"

namespace marl::stage {

/// Precedence of a road at a junction: the lower level keeps its surface, the higher one stops at its edge.
namespace road_level {
inline constexpr uint8_t main = 0;
inline constexpr uint8_t continuing_arm = 1;
inline constexpr uint8_t giving_way = 2;  ///< The main line, where it leaves a road that carries straight on.
inline constexpr uint8_t side_arm = 3;
}  // namespace road_level

/// One polyline of the network: the points from `first` up to, but without, `end`. At least two.
struct AxisPiece {
    size_t first = 0;
    size_t end = 0;
    bool open_start = false;  ///< No other piece carries the road on at this end.
    bool open_end = false;
    bool main = false;
};

/// How far the earthworks go beyond each edge of the road, in metres.
struct SideReach {
    double left = 8.0;
    double right = 8.0;
};

struct AxisSample {
    Vec2 tangent;  ///< Unit direction of travel.
    Vec2 position;
    double z = 0;
    double width = 0;
};

/// A place on the segment from point `segment` to the next one.
struct SegmentPlace {
    size_t segment = 0;
    double t = 0;  ///< 0 to 1.
};

/// The point of one segment that is nearest to a query point.
struct AxisFoot {
    size_t segment = 0;
    double t = 0;
    double distance = 0;  ///< Horizontal, from the query point.
    /// The offset of the query point from the segment's line, positive to the left, times the segment's length (m²).
    /// `Axis::offset_of` divides it: of the hundred feet around a point, only a few are asked their offset.
    double across = 0;
    double beyond = 0;  ///< How far the query point lies past an end of the piece, else 0.
};

/// A foot point with the road's values there.
struct AxisHit : AxisFoot {
    double offset = 0;  ///< Of the query point from the segment's line, positive to the left.
    double z = 0;
    double width = 0;
    double s = 0;
    double bank = 0;   ///< The road's surface at offset `o` lies at `z + bank * o`.
    double reach = 0;  ///< Of the earthworks, on the query point's side.
    size_t piece = 0;
    double junction = 0;
    uint8_t level = 0;

    /// Distance from the carriageway's edge; negative on the road.
    [[nodiscard]] double past_edge() const { return distance - width / 2; }
};

using AxisHits = SmallVector<AxisHit, 8>;

/// The horizontal shape of the segment from one axis point to the next, worked out once for the proximity queries,
/// which ask for it a hundred times around every point they are given.
struct AxisSegment {
    Vec2 along;                 ///< From the point to the next one.
    double squared_length = 0;  ///< Of `along`, 1e-12 at least.
    double length = 0;          ///< The root of `squared_length`.
    bool joins = false;         ///< The next point belongs to the same piece; the other fields are set only then.
    bool starts_piece = false;
    bool ends_piece = false;
};

/// The segments of `points`, one a point, for pieces numbered by `piece` and laid out as `pieces` says.
[[nodiscard]] std::vector<AxisSegment> axis_segments(std::span<const Vec3> points, std::span<const uint32_t> piece,
                                                     std::span<const AxisPiece> pieces);

/// The feet of a query point on every segment around it, in segment order.
struct AxisCandidates {
    SmallVector<AxisFoot, 384> feet;
    SmallVector<IndexRange, 16> runs;  ///< Ranges of `feet`, one for each unbroken stretch of road.
    /// The query point lies in a cell of the index that no tight bend of these segments reaches.
    bool clear_of_tight_bends = false;

    [[nodiscard]] std::span<const AxisFoot> feet_of(IndexRange run) const {
        return {feet.data() + run.first, run.end - run.first};
    }
};

/// The segments that `Axis::candidates` finds for one radius, worked out once for every cell where it finds any: the
/// ground height asks them millions of times with one radius, mostly in the same cells. The same segments, in the
/// same runs, as a search of the cells gives.
struct CandidateIndex {
    int64_t rings = -1;                   ///< Those of the radius; no index when negative.
    std::vector<PointCells::Cell> cells;  ///< Ascending.
    std::vector<uint32_t> first_stretch;  ///< Of each cell in `stretches`, then the end of the last.
    std::vector<IndexRange> stretches;    ///< Consecutive segments, in order.
    std::vector<uint32_t> first_run;      ///< Of each cell in `runs`, then the end of the last.
    std::vector<IndexRange> runs;         ///< Ranges of the cell's feet.
    /// By cell, 1 where no point of the cell lies inside a tight bend of one of its segments
    /// (`cells_clear_of_tight_bends`); empty when not worked out.
    std::vector<uint8_t> clear_of_tight_bends;
};

/// Indices of the separate minima of the distance along one run: two that no ridge of 0.25 m parts count as one.
[[nodiscard]] SmallVector<size_t, 16> local_minima(std::span<const AxisFoot> run);

/// The road network: the stage's road, carried on before the start and after the finish, and the roads that join
/// it. Built once, then only read, from any number of threads. The per-point lists hold the pieces one after the
/// other, the main ones first; two main pieces both hold the junction point between them.
struct Axis {
    std::vector<Vec3> points;
    std::vector<double> width;
    std::vector<double> bank;
    std::vector<SideReach> reach;
    std::vector<double> s;  ///< Distance along the piece; on the main line, from the route's first point.
    std::vector<uint8_t> level;
    std::vector<double> junction;   ///< The level as a smooth value.
    std::vector<double> curvature;  ///< 1/m, positive in a left turn.
    std::vector<uint32_t> piece;
    std::vector<std::string> surface;

    std::vector<AxisPiece> pieces;
    std::vector<AxisSegment> segments;  ///< One a point.
    PointCells cells;
    CandidateIndex candidate_index;  ///< For the radius of the ground height.
    size_t main_count = 0;           ///< Points of the main pieces.
    double main_length = 0;          ///< Distance of the route's last point.
    double max_width = 0;

    [[nodiscard]] static Axis build(const Route& route);

    /// The main line at `distance`, clamped to the stage proper: 0 to `main_length`.
    [[nodiscard]] AxisSample sample(double distance) const;
    /// The main piece that holds `distance`, clamped likewise; at a junction, the piece that starts there.
    [[nodiscard]] size_t piece_at(double distance) const;
    /// These two clamp `distance` to the piece.
    [[nodiscard]] AxisSample sample_in_piece(size_t piece_index, double distance) const;
    [[nodiscard]] SegmentPlace segment_at(size_t piece_index, double distance) const;

    /// The horizontal position of a place on a segment.
    [[nodiscard]] Vec2 position_on(size_t segment, double t) const;
    /// The unit direction of a segment.
    [[nodiscard]] Vec2 direction_of(size_t segment) const;
    /// Of the query point from the line of the foot's segment, positive to the left.
    [[nodiscard]] double offset_of(const AxisFoot& foot) const { return foot.across / segments[foot.segment].length; }

    /// Every segment that may lie within `radius` of the point, and some beyond.
    [[nodiscard]] AxisCandidates candidates(double x, double y, double radius) const;
    [[nodiscard]] AxisHit hit_at(const AxisFoot& foot) const;
    /// One hit for each separate approach of a road within `radius`: a hairpin that passes twice gives two.
    [[nodiscard]] AxisHits nearest(double x, double y, double radius) const;
    [[nodiscard]] AxisHits nearest_among(const AxisCandidates& found, double radius) const;
    [[nodiscard]] std::optional<AxisHit> closest(double x, double y, double radius) const;
};

/// The index of the candidates of `radius` around every point of `axis`; none when the radius is too large for it.
[[nodiscard]] CandidateIndex index_candidates(const Axis& axis, double radius);

/// Evenly spaced distances from `from` to `to`, both included: two at least, and `max_spacing` apart at most.
[[nodiscard]] std::vector<double> even_distances(double from, double to, double max_spacing);

/// What a triangle of the ground is made of. Axis points only take the first two.
enum class SurfaceClass : uint8_t { Unpaved, Paved, OffRoad };

/// The class of every axis point.
[[nodiscard]] std::vector<SurfaceClass> surface_classes(const Axis& axis);

}  // namespace marl::stage
