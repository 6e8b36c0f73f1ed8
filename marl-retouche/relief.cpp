/*
 * Applies brush strokes and flat zones to a height raster by editing a copy. `apply_relief` copies
 * the nodes that the shapes can reach into a double-precision `Window`, and each shape in turn
 * edits its `work` heights, seeing what earlier shapes left there. Only then does `write_change`
 * take `work` minus `base`, limit the slope of that total and add it to the raster's floats. The
 * window must therefore hold from the start both the nodes a shape edits and the surroundings that
 * smoothing reads, which is what the `reach_of` overloads work out.
 */
#include "marl-retouche/relief.hpp"

#include <algorithm>
#include <cmath>

#include "marl-base/format.hpp"
#include "marl-retouche/node_range.hpp"
#include "marl-retouche/slope_limit.hpp"

namespace marl::retouche {
namespace {

constexpr double stamp_height_radii = 0.015;  // what one stamp raises or digs at full force
// Half the side of the smoothing square, in radii. `reach_of` and `stamp` both use it, so that the
// window holds the nodes that the means read.
constexpr double smoothing_reach_radii = 0.25;
constexpr double window_slack_steps = 1e-9;

/// The part of the raster that the shapes can touch, in double precision.
struct Window {
    NodeGrid area;  ///< Of the whole raster.
    NodeRange nodes;
    std::vector<double> base;  ///< The unedited ground.
    std::vector<double> work;
};

/// Means of a window's finite work values over squares, each in constant time (a summed-area table).
/// It is a snapshot: what is written to the window afterwards does not show.
class SquareMeans {
public:
    SquareMeans(const Window& window, const NodeRange& centres, int64_t reach)
        : reach_(reach),
          covered_(clipped(grown(centres, reach), window.nodes)),
          table_{covered_.col0 - 1, covered_.col1, covered_.row0 - 1, covered_.row1},
          totals_(table_.columns() * table_.rows()) {
        for (int64_t row = covered_.row0; row <= covered_.row1; ++row) {
            Total in_row;
            for (int64_t col = covered_.col0; col <= covered_.col1; ++col) {
                const double height = window.work[window.nodes.offset(col, row)];
                if (std::isfinite(height)) {
                    if (!datum_) datum_ = height;
                    // Nodes without data add to neither sum nor count, so a hole does not pull the
                    // mean of its neighbours.
                    in_row = {in_row.sum + (height - *datum_), in_row.count + 1};
                }
                const Total below = total(col, row - 1);
                totals_[table_.offset(col, row)] = {below.sum + in_row.sum, below.count + in_row.count};
            }
        }
    }

    /// The node must be one of the centres and have a finite value.
    [[nodiscard]] double around(int64_t col, int64_t row) const {
        // At the border the square is cut short, and the mean divides by the nodes that remain.
        const NodeRange square = clipped(grown({col, col, row, row}, reach_), covered_);
        const Total a = total(square.col1, square.row1);
        const Total b = total(square.col0 - 1, square.row1);
        const Total c = total(square.col1, square.row0 - 1);
        const Total d = total(square.col0 - 1, square.row0 - 1);
        // Takes the strips left of and before the square off the total up to its far corner, `d`
        // having been in both. With reach 1 around the third column and row of a full table, the
        // counts give (16 - 4) - (4 - 1) = 9. The finite centre keeps the divisor at 1 or more.
        return *datum_ + ((a.sum - b.sum) - (c.sum - d.sum)) / ((a.count - b.count) - (c.count - d.count));
    }

private:
    struct Total {
        double sum = 0;
        double count = 0;
    };

    [[nodiscard]] Total total(int64_t col, int64_t row) const { return totals_[table_.offset(col, row)]; }

    // The constructor computes each of the next members from the ones before it, so their order of
    // declaration matters.
    int64_t reach_;
    NodeRange covered_;
    NodeRange table_;  // one more row and column, of zeros
    std::vector<Total> totals_;
    std::optional<double> datum_;  // summing offsets from it keeps flat ground exactly flat
};

Rect reach_of(const StrokeShape& shape, double step_m) {
    const bool smooths = shape.outil == ReliefTool::Adoucir;
    // The two extra steps cover the rounding of the smoothing reach and its minimum of one node.
    // With `rayon` 10 and a step of 1, the reach of 2.5 rounds to 3 nodes, within the margin of
    // 4.5 m.
    return grown(extent_of(shape.stroke), smooths ? smoothing_reach_radii * shape.stroke.rayon + 2 * step_m : step_m);
}

Rect reach_of(const FlatShape& shape, double step_m) { return grown(extent_of(shape.polygon), shape.bord + step_m); }

void stamp(const StrokeShape& shape, Vec2 centre, Window& window) {
    const Stroke& stroke = shape.stroke;
    const NodeRange nodes = clipped(nodes_around(window.area, extent_around(centre, stroke.rayon)), window.nodes);
    if (nodes.empty()) return;

    // Built before the loop writes anything, so each node is drawn to the mean of the heights
    // before this stamp, whatever the scan order.
    std::optional<SquareMeans> means;
    if (shape.outil == ReliefTool::Adoucir) {
        const double reach = std::round(smoothing_reach_radii * stroke.rayon / window.area.step);
        means.emplace(window, nodes, std::max(to_int<int32_t>(reach), 1));
    }
    for_each_node(nodes, [&](int64_t col, int64_t row) {
        const size_t i = window.nodes.offset(col, row);
        const Vec2 offset = node_position(window.area, col, row) - centre;
        const double pressure = brush_weight(stroke, length(offset)) * stroke.force;
        double& height = window.work[i];
        // Also keeps the precondition of `around`, which needs a finite centre.
        if (pressure <= 0 || !std::isfinite(height)) return;
        switch (shape.outil) {
            case ReliefTool::Monter: height += stamp_height_radii * stroke.rayon * pressure; break;
            case ReliefTool::Creuser: height -= stamp_height_radii * stroke.rayon * pressure; break;
            // Closes the fraction `pressure` of the gap to `hauteur`; without a `hauteur` the gap
            // is 0 and the node keeps its height.
            case ReliefTool::Aplanir: height += pressure * (shape.hauteur.value_or(height) - height); break;
            case ReliefTool::Adoucir: height += pressure * (means->around(col, row) - height); break;
            // Shrinks the edit, not the height: with base 100, height 104 and pressure 0.25 the
            // node goes to 103. Full pressure gives back the base exactly.
            case ReliefTool::Retablir: height = window.base[i] + (1 - pressure) * (height - window.base[i]); break;
        }
    });
}

void apply_shape(const StrokeShape& shape, Window& window) {
    // Stamps overlap and each works on the result of the last, so the effect builds up along the
    // path.
    for (const Vec2 centre : shape.stroke.points) stamp(shape, centre, window);
}

double distance_to_outline(std::span<const Vec2> polygon, Vec2 point) {
    double nearest_m = infinity;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vec2 from = polygon[i];
        const Vec2 edge = polygon[(i + 1) % polygon.size()] - from;
        // The clamp keeps the nearest point on the edge: for an edge from (0, 0) to (10, 0) and
        // the point (13, 4), 1.3 becomes 1 and the distance is 5. The floor of 1e-12 avoids
        // dividing by zero when two corners coincide.
        const double along = std::clamp(dot(point - from, edge) / std::max(dot(edge, edge), 1e-12), 0.0, 1.0);
        nearest_m = std::min(nearest_m, length(point - (from + edge * along)));
    }
    return nearest_m;
}

void apply_shape(const FlatShape& shape, Window& window) {
    const NodeRange nodes = clipped(nodes_around(window.area, reach_of(shape, window.area.step)), window.nodes);
    for_each_node(nodes, [&](int64_t col, int64_t row) {
        double& height = window.work[window.nodes.offset(col, row)];
        if (!std::isfinite(height)) return;
        const Vec2 position = node_position(window.area, col, row);
        if (polygon_contains(shape.polygon, position)) {
            // Inside the polygon the height is replaced outright, whatever earlier shapes did
            // there.
            height = shape.hauteur;
        } else if (shape.bord > 0) {
            // The argument falls from 1 at the outline to 0 at `bord` metres from it: with `bord`
            // 8, a node 2 m outside gets 0.75.
            const double weight = smoothstep(1 - distance_to_outline(shape.polygon, position) / shape.bord);
            height += weight * (shape.hauteur - height);
        }
    });
}

/// Nothing when the shapes miss the raster.
std::optional<Window> read_window(std::span<const ReliefShape> shapes, RasterView<float> heights) {
    Rect reach;
    for (const ReliefShape& shape : shapes) {
        reach = united(reach, std::visit([&](const auto& s) { return reach_of(s, heights.step); }, shape));
    }
    const NodeRange nodes = nodes_around(heights, reach, window_slack_steps);
    if (nodes.empty()) return std::nullopt;

    std::vector<double> ground;
    ground.reserve(nodes.columns() * nodes.rows());
    const NodeRange all = all_nodes(heights);
    // Filled by appending, so the visiting order must match the numbering of `NodeRange::offset`,
    // which later reads rely on.
    for_each_node(nodes, [&](auto col, auto row) { ground.push_back(heights.values[all.offset(col, row)]); });
    // Braced initialisers run left to right, so `base` is copied before `work` takes over the
    // vector.
    return Window{heights, nodes, ground, std::move(ground)};
}

double change_at(const Window& window, int64_t col, int64_t row) {
    const size_t i = window.nodes.offset(col, row);
    const double change_m = window.work[i] - window.base[i];
    // Nodes without data count as unchanged, which keeps NaN out of the slope limit.
    return std::isfinite(change_m) ? change_m : 0;
}

/// The window, grown by the room that the ramps of the slope limit may need.
NodeRange ramp_nodes(const Window& window) {
    double largest_m = 0;
    for_each_node(window.nodes,
                  [&](auto col, auto row) { largest_m = std::max(largest_m, std::abs(change_at(window, col, row))); });
    // At a slope of 1, a change of 3 m needs 3 m of ground to fade out: 6 nodes at a step of 0.5,
    // and one more for margin.
    const int64_t ramp = ceil_to<int32_t>(largest_m / window.area.step);
    return clipped(grown(window.nodes, ramp + 1), all_nodes(window.area));
}

void write_change(const Window& window, RasterView<float> heights, ReliefResult& result) {
    const NodeRange nodes = ramp_nodes(window);
    // Starts at zero, so the ring of nodes around the window enters the slope limit as unchanged
    // ground.
    std::vector<double> change(nodes.columns() * nodes.rows());
    for_each_node(window.nodes,
                  [&](auto col, auto row) { change[nodes.offset(col, row)] = change_at(window, col, row); });
    change = limit_slope(std::move(change), nodes.columns(), heights.step);

    const NodeRange all = all_nodes(heights);
    for_each_node(nodes, [&](int64_t col, int64_t row) {
        float& height = heights.values[all.offset(col, row)];
        const double change_m = change[nodes.offset(col, row)];
        if (change_m == 0 || !std::isfinite(height)) return;
        // Added to the raster rather than copied from `work`, because the limited change differs
        // from the edit and reaches nodes outside the window.
        height = static_cast<float>(height + change_m);
        ++result.cells;
        result.lowest = std::min(result.lowest, change_m);
        result.highest = std::max(result.highest, change_m);
    });
}

}  // namespace

std::vector<ReliefShape> relief_shapes(std::span<const Retouche> edits, Geo origin) {
    std::vector<ReliefShape> shapes;
    for (const Retouche& edit : edits) {
        if (const auto* relief = visible_as<Relief>(edit)) {
            shapes.emplace_back(StrokeShape{prepare_stroke(relief->t, origin), relief->outil, relief->hauteur});
        } else if (const auto* flat = visible_as<ZonePlane>(edit)) {
            shapes.emplace_back(FlatShape{to_local(flat->zone, origin), flat->hauteur, flat->bord});
        }
    }
    return shapes;
}

ReliefResult apply_relief(std::span<const ReliefShape> shapes, RasterView<float> heights) {
    // Counts the shapes given, even those that miss the raster.
    ReliefResult result{.shapes = shapes.size()};
    if (shapes.empty() || heights.nx < 2 || heights.ny < 2) return result;
    auto window = read_window(shapes, heights);
    if (!window) return result;
    for (const ReliefShape& shape : shapes) std::visit([&](const auto& s) { apply_shape(s, *window); }, shape);
    write_change(*window, heights, result);
    return result;
}

void apply_relief_edits(const RetouchesDocument& edits, Geo origin, RasterView<float> heights,
                        const std::function<void(std::string_view)>& notice) {
    const ReliefResult result = apply_relief(relief_shapes(edits.retouches, origin), heights);
    // Called even when nothing changed, so `notice` must hold a callable. The signs are always
    // printed, as in "de -1.2 à +0.3 m".
    notice(format("relief retouché sous la route : {} retouches, {} mailles, de {:+.1f} à {:+.1f} m", result.shapes,
                  result.cells, result.lowest, result.highest));
}

}  // namespace marl::retouche
