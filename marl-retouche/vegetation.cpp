/*
 * Turns forest edits into changes of a canopy height raster and a forest class raster. Edits run
 * in list order on one shared `Canvas`, so a later one works on what the earlier ones left. Zones
 * and strokes both plant through the same jittered lattice and differ in the chance they give a
 * candidate; erasing and clearing touch the canopy but not the classes. Randomness comes from
 * hashing lattice indices with fixed salts, so the same edits give the same trees.
 */
#include "marl-retouche/vegetation.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "marl-retouche/crown.hpp"
#include "marl-retouche/hash.hpp"
#include "marl-retouche/node_range.hpp"
#include "marl-retouche/stroke_reach.hpp"

namespace marl::retouche {
namespace {

constexpr double hectare_m2 = 10000;
constexpr double max_candidates = 4'000'000;
// A candidate moves by up to 0.35 of a spacing on either axis, so two neighbours in a row stay at
// least 0.3 of a spacing apart.
constexpr double jitter_spacings = 0.7;
constexpr double species_brush_weight = 0.5;  // a stroke sets the species where its brush is at least this strong

// One salt for each draw keeps a candidate's shift, chance and height from following one another.
// Changing a salt changes the trees of existing edits.
constexpr uint32_t east_salt = 0x85ebca77;
constexpr uint32_t north_salt = 0xbd794ee;
constexpr uint32_t chance_salt = 0x17af29dc;
constexpr uint32_t height_salt = 0x91c35f65;

struct Canvas {
    RasterView<float> canopy;
    RasterView<uint8_t> classes;
    VegetationCounts counts;
    // Not owned, and null when the caller wants no list.
    std::vector<Crown>* stamped = nullptr;
};

/// Trees on a jittered lattice.
struct Stand {
    // Position of lattice point (0, 0). Trees are hashed by their indices from here, so moving it
    // moves the whole pattern.
    Vec2 anchor;
    Rect extent;
    double densite = 0;
    double hauteur = 0;
};

/// Where a stroke's candidates can have a chance: the cells of its index within reach, of side `side_m`.
struct StrokeCells {
    std::span<const IndexCell> cells;
    double side_m = 0;
};

/// The runs of columns [first, last] of lattice row `j` whose candidates may lie in `reach`, in increasing order; a
/// candidate strays at most `jitter_spacings` / 2 of a spacing from its lattice point.
std::vector<std::pair<int64_t, int64_t>> columns_in_reach(const NodeRange& lattice, int64_t j, Vec2 anchor,
                                                          double spacing_m, const StrokeCells& reach) {
    constexpr double stray = jitter_spacings / 2;
    const auto cell_row = [&](double y) { return index_cell_of({0, y}, reach.side_m).row; };
    const double y = anchor.y + static_cast<double>(j) * spacing_m;
    const auto row_of = [](IndexCell cell) { return cell.row; };
    // The search needs the cells in ascending row order. The spare row on either side can plant
    // nothing wrong, because the chance is 0 outside the stroke's reach.
    const auto first = std::ranges::lower_bound(reach.cells, cell_row(y - stray * spacing_m) - 1, {}, row_of);
    const auto last = std::ranges::upper_bound(reach.cells, cell_row(y + stray * spacing_m) + 1, {}, row_of);

    std::vector<std::pair<int64_t, int64_t>> runs;
    for (const IndexCell cell : std::span(first, last)) {
        const double west = (cell.col * reach.side_m - anchor.x) / spacing_m;
        const double east = ((cell.col + 1) * reach.side_m - anchor.x) / spacing_m;
        // With 10 m cells, 5 m spacing and the anchor at 0, cell column 2 covers lattice 4 to 6;
        // stray, rounding and the spare column make that 2 to 8.
        const int64_t from = std::max(floor_to<int64_t>(west - stray) - 1, lattice.col0);
        const int64_t to = std::min(ceil_to<int64_t>(east + stray) + 1, lattice.col1);
        if (from <= to) runs.emplace_back(from, to);
    }
    // Neighbouring cells give overlapping runs. Unmerged, a candidate in two of them would be
    // stamped, listed and counted twice. Runs that merely touch are joined too: (2, 5) and (6, 9)
    // become (2, 9).
    std::ranges::sort(runs);
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& run : runs) {
        if (!merged.empty() && run.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, run.second);
        } else {
            merged.push_back(run);
        }
    }
    return merged;
}

/// `chance_at` gives the probability that a candidate at a position becomes a tree; with `reach`, it is 0 outside.
void plant(Canvas& canvas, const Stand& stand, const std::function<double(Vec2)>& chance_at,
           std::optional<StrokeCells> reach = std::nullopt) {
    if (canvas.canopy.values.empty()) return;
    // One candidate per square of this side: 400 per hectare gives 5 m. Densities below 1 count as
    // 1, which keeps the division away from zero.
    const double spacing_m = std::sqrt(hectare_m2 / std::max(stand.densite, 1.0));
    const Vec2 low = (stand.extent.min - stand.anchor) / spacing_m;
    const Vec2 high = (stand.extent.max - stand.anchor) / spacing_m;
    // The extra ring takes in candidates whose lattice point is outside the extent but whose
    // jitter brings them inside.
    const NodeRange lattice = grown(NodeRange{floor_to<int32_t>(low.x), ceil_to<int32_t>(high.x),
                                              floor_to<int32_t>(low.y), ceil_to<int32_t>(high.y)},
                                    1);
    // Multiplied as doubles so that the product cannot overflow. Beyond the limit no tree is
    // planted rather than a part of them, though the callers still set the species. The count is
    // of the whole extent, even for a stroke that visits few cells of it.
    if (static_cast<double>(lattice.columns()) * static_cast<double>(lattice.rows()) > max_candidates) return;

    const auto candidate = [&](int64_t i, int64_t j) {
        const Vec2 jitter{lattice_uniform(i, j, east_salt) - 0.5, lattice_uniform(i, j, north_salt) - 0.5};
        const Vec2 node{static_cast<double>(i), static_cast<double>(j)};
        const Vec2 position = stand.anchor + (node + jitter * jitter_spacings) * spacing_m;
        // Written as a negation so that a NaN chance plants nothing.
        if (!(lattice_uniform(i, j, chance_salt) < chance_at(position))) return;
        // Heights spread a quarter to either side of the stand's: 20 m gives trees of 15 to 25 m.
        const Crown crown{position, stand.hauteur * (0.75 + 0.5 * lattice_uniform(i, j, height_salt))};
        stamp_crown(canvas.canopy, crown);
        if (canvas.stamped) canvas.stamped->push_back(crown);
        // Counts the crown even where taller canopy leaves the raster as it was.
        ++canvas.counts.crowns;
    };
    if (!reach) return for_each_node(lattice, candidate);
    // In lattice order still, but only where the stroke can give a chance.
    for (int64_t j = lattice.row0; j <= lattice.row1; ++j) {
        for (const auto& [from, to] : columns_in_reach(lattice, j, stand.anchor, spacing_m, *reach)) {
            for (int64_t i = from; i <= to; ++i) candidate(i, j);
        }
    }
}

void set_species(Canvas& canvas, const Rect& extent, std::optional<Essence> essence,
                 const std::function<bool(Vec2)>& covers) {
    if (!essence) return;
    const uint8_t code = forest_class_of(*essence);
    for_each_node(canvas.classes, extent, [&](uint8_t& node, Vec2 position) {
        // The cheap comparison goes first and spares the coverage test; it also keeps nodes that
        // already have the code out of the count.
        if (node == code || !covers(position)) return;
        node = code;
        ++canvas.counts.classes;
    });
}

void paint_zone(Canvas& canvas, const ForetZone& forest, Geo origin) {
    const std::vector<Vec2> polygon = to_local(forest.zone, origin);
    const Rect extent = extent_of(polygon);
    const auto inside = [&](Vec2 position) { return polygon_contains(polygon, position); };
    // Anchored at the zone's `o` and not at a corner of the extent: while `o` and the density stay
    // the same, a new outline leaves the trees that it still holds where they were.
    plant(canvas, {to_local(forest.zone.o, origin), extent, forest.densite, forest.hauteur},
          [&](Vec2 position) { return inside(position) ? 1.0 : 0.0; });
    set_species(canvas, extent, forest.essence, inside);
}

void paint_stroke(Canvas& canvas, const Foret& forest, const Stroke& stroke) {
    // `StrokeCells` only borrows these, so the vector has to live until `plant` returns.
    const std::vector<IndexCell> cells = cells_in_reach(stroke);
    plant(
        canvas, {stroke.origin, extent_of(stroke), forest.densite, forest.hauteur},
        [&](Vec2 position) { return stroke_falloff(stroke, position) * stroke.force; },
        StrokeCells{cells, stroke.rayon});
    if (!forest.essence) return;
    const uint8_t code = forest_class_of(*forest.essence);
    (void)for_each_node_in_reach(canvas.classes, stroke, [&](uint8_t& node, Vec2, double distance_m) {
        // Force plays no part here: a faint stroke plants few trees but still sets the species
        // wherever its brush is strong enough.
        if (node == code || brush_weight(stroke, distance_m) < species_brush_weight) return;
        node = code;
        ++canvas.counts.classes;
    });
}

void erase_stroke(Canvas& canvas, const Stroke& stroke) {
    (void)for_each_node_in_reach(canvas.canopy, stroke, [&](float& height, Vec2, double distance_m) {
        // Also skips NaN nodes, which `clear` does set to 0.
        if (!(height > 0)) return;
        const double pressure = brush_weight(stroke, distance_m) * stroke.force;
        if (pressure <= 0) return;
        // Strokes compound: 20 m under a pressure of 0.2 becomes 16 m, and 12.8 m after a second
        // such stroke.
        height = static_cast<float>(height * (1 - pressure));
        ++canvas.counts.lowered;
    });
}

void clear(Canvas& canvas, std::span<const Vec2> polygon) {
    for_each_node(canvas.canopy, extent_of(polygon), [&](float& height, Vec2 position) {
        if (height == 0 || !polygon_contains(polygon, position)) return;
        height = 0;
        ++canvas.counts.lowered;
    });
}

}  // namespace

uint8_t forest_class_of(Essence essence) {
    // Indexed by the value of `Essence`, so the order must follow the enum. A new species needs
    // its code here, as entries left out of a longer array are 0.
    constexpr std::array<uint8_t, essence_words.size()> codes{1, 2, 3, 4, 5, 7};
    return codes[std::to_underlying(essence)];
}

void stamp_crown(RasterView<float> canopy, const Crown& crown) {
    const double radius_m = crown_radius(crown.height_m);
    for_each_node(canopy, extent_around(crown.position, radius_m), [&](float& height, Vec2 position) {
        // Halfway out, a 20 m tree still has 1 - 0.25 of its height, 15 m. Past the radius the
        // value turns negative and the node is left alone.
        const double crown_m = (1 - square(length(position - crown.position) / radius_m)) * crown.height_m;
        // A node that is not finite is overwritten, since no height would compare as greater than
        // NaN.
        if (crown_m > 0 && (!std::isfinite(height) || crown_m > height)) height = static_cast<float>(crown_m);
    });
}

VegetationCounts apply_vegetation_edits(std::span<const Retouche> edits, Geo origin, RasterView<float> canopy,
                                        RasterView<uint8_t> classes, std::vector<Crown>* stamped) {
    Canvas canvas{canopy, classes, {}, stamped};
    // A clearing lowers the crowns stamped before it, and a later forest may plant there again.
    // Crowns already added to `stamped` stay in it even when a later edit lowers them.
    for (const Retouche& edit : edits) {
        if (const auto* zone = visible_as<ForetZone>(edit)) {
            paint_zone(canvas, *zone, origin);
        } else if (const auto* forest = visible_as<Foret>(edit)) {
            const Stroke stroke = prepare_stroke(forest->t, origin);
            forest->gomme ? erase_stroke(canvas, stroke) : paint_stroke(canvas, *forest, stroke);
        } else if (const auto* clearing = visible_as<Vide>(edit)) {
            clear(canvas, to_local(clearing->zone, origin));
        }
    }
    return canvas.counts;
}

}  // namespace marl::retouche
