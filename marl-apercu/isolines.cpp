/*
 * Turns a grid of values into SVG path text in three stages that share no state. level_segments
 * cuts the squares between neighbouring cells into loose segments, trace_isolines chains these
 * into lines, and lines_to_path thins the lines and writes them in the map's frame. The chaining
 * relies on two squares finding the same crossing on the edge they share, up to a rounding to the
 * centimetre.
 */
#include "marl-apercu/isolines.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include "marl-base/format.hpp"
#include "marl-base/rounding.hpp"

namespace marl::apercu {
namespace {

/// Counter-clockwise from the south-west; edge k goes from corner k to the next.
constexpr std::array<Vec2, 4> square_corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};

template <class Cell>
void cut_square(const Grid<Cell>& grid, size_t column, size_t row, double level, std::vector<Segment>& segments) {
    const Cell* south = &grid.cells[column + row * grid.nx];
    // The order must match square_corners: south-west, south-east, north-east, north-west.
    const std::array<Cell, 4> values{south[0], south[1], south[grid.nx + 1], south[grid.nx]};
    const auto above = std::ranges::count_if(values, [&](Cell value) { return value > level; });
    if (above == 0 || above == 4 || !std::ranges::all_of(values, [](Cell value) { return std::isfinite(value); }))
        return;

    const Vec2 square{static_cast<double>(column), static_cast<double>(row)};
    std::array<Vec2, 4> crossings;
    size_t count = 0;
    for (size_t from = 0; from < 4; ++from) {
        const size_t to = (from + 1) % 4;
        if ((values[from] > level) == (values[to] > level)) continue;
        // The two values lie on different sides of the level, so the divisor is not zero. From 10
        // to 30 with a level of 15 the fraction is 0.25.
        const double fraction = (level - values[from]) / (values[to] - values[from]);
        const Vec2 at = mix(square + square_corners[from], square + square_corners[to], fraction);
        crossings[count++] = Vec2{grid.x0, grid.y0} + at * grid.step;
    }
    // Going round the square, the side of the level changes an even number of times, so the
    // crossings come in pairs. With four of them, the pairs are south with east and north with
    // west, which cuts off the south-east and north-west corners whatever the values.
    for (size_t k = 0; k < count; k += 2) segments.push_back({crossings[k], crossings[k + 1]});
}

/// The segments that no line has taken yet, by their ends.
class LooseSegments {
public:
    explicit LooseSegments(std::span<const Segment> segments) : segments_(segments), taken_(segments.size()) {
        // Filled from the last segment to the first, so that the back of a list is its lowest
        // index and can be popped cheaply.
        for (size_t i = segments.size(); i-- > 0;) {
            for (const Vec2 end : segments[i]) by_end_[key_of(end)].push_back(i);
        }
    }

    /// False when it was taken already.
    bool take(size_t index) {
        if (taken_[index]) return false;
        taken_[index] = true;
        return true;
    }

    /// Goes on from the line's last point for as long as a loose segment ends there.
    void extend(Line& line) {
        while (const auto next = take_from(key_of(line.back()))) line.push_back(*next);
    }

private:
    using Key = std::pair<int64_t, int64_t>;

    static Key key_of(Vec2 point) { return {round_even_to_int(100 * point.x), round_even_to_int(100 * point.y)}; }

    /// Takes the first loose segment with an end at `key`, and gives its other end.
    std::optional<Vec2> take_from(Key key) {
        // A segment is listed under both its ends, so it may have been taken through the other
        // one; such entries are dropped here. The entry that is taken stays in the list until the
        // next visit finds it taken.
        for (std::vector<size_t>& listed = by_end_[key]; !listed.empty(); listed.pop_back()) {
            if (!take(listed.back())) continue;
            const Segment& segment = segments_[listed.back()];
            return segment[key_of(segment[0]) == key ? 1 : 0];
        }
        return std::nullopt;
    }

    std::span<const Segment> segments_;
    std::vector<bool> taken_;
    std::map<Key, std::vector<size_t>> by_end_;  ///< Each list from the last segment to the first.
};

double distance_to_chord(Vec2 point, Vec2 from, Vec2 to) {
    // The ends of a closed line coincide and give no direction, so the distance to that point is
    // used.
    if (from == to) return length(point - from);
    return std::abs(cross(to - from, point - from)) / length(to - from);
}

/// Douglas-Peucker.
Line simplify_line(const Line& line, double tolerance_m) {
    Line kept{line.front()};
    for (std::vector<std::pair<size_t, size_t>> pending{{0, line.size() - 1}}; !pending.empty();) {
        const auto [first, last] = pending.back();
        pending.pop_back();
        size_t farthest = first;
        double deviation_m = tolerance_m;
        // The deviation starts at the tolerance, so `farthest` moves only for a point strictly
        // beyond it. If it still equals `first`, the points between are dropped.
        for (size_t i = first + 1; i < last; ++i) {
            const double distance_m = distance_to_chord(line[i], line[first], line[last]);
            if (distance_m > deviation_m) std::tie(farthest, deviation_m) = std::pair(i, distance_m);
        }
        if (farthest == first) {
            kept.push_back(line[last]);
        } else {
            // The later half is pushed first so that the earlier one is handled first and points
            // are kept in order. With points 0 to 4 and a split at 2, (0, 2) adds point 2 before
            // (2, 4) adds point 4.
            pending.emplace_back(farthest, last);
            pending.emplace_back(first, farthest);
        }
    }
    return kept;
}

}  // namespace

template <class Cell>
std::vector<Segment> level_segments(const Grid<Cell>& grid, double level) {
    std::vector<Segment> segments;
    for (size_t row = 0; row + 1 < grid.ny; ++row) {
        for (size_t column = 0; column + 1 < grid.nx; ++column) cut_square(grid, column, row, level, segments);
    }
    return segments;
}

// The template's body is only in this file, so a cell type used elsewhere needs its line here to
// link.
template std::vector<Segment> level_segments(const Grid<float>&, double);
template std::vector<Segment> level_segments(const Grid<double>&, double);

std::vector<Line> trace_isolines(std::span<const Segment> segments) {
    LooseSegments loose(segments);
    std::vector<Line> lines;
    for (size_t i = 0; i < segments.size(); ++i) {
        if (!loose.take(i)) continue;
        Line& line = lines.emplace_back(segments[i].begin(), segments[i].end());
        // Forwards, then backwards, which leaves the line the way it started.
        for (int side = 0; side < 2; ++side) {
            loose.extend(line);
            std::ranges::reverse(line);
        }
    }
    return lines;
}

std::string lines_to_path(std::span<const Line> lines, const MapFrame& frame, const PathStyle& style) {
    std::string path;
    for (const Line& line : lines) {
        if (line.size() <= 2) continue;
        const Line kept = simplify_line(line, style.tolerance_m);
        if (kept.size() < style.min_points) continue;
        for (size_t i = 0; i < kept.size(); ++i) {
            const Vec2 at = frame.to_map(kept[i]);
            // Pairs that follow the first after an M are drawn as lines, so no L is needed: two
            // points give "M10 20 30 40".
            path += format("{}{} {}", i == 0 ? 'M' : ' ', round_even_to_int(at.x), round_even_to_int(at.y));
        }
        if (style.closed) path += 'Z';
    }
    return path;
}

}  // namespace marl::apercu
