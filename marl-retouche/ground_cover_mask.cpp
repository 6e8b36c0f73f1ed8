/*
 * Builds a raster of ground cover shares from the visible grass strokes and clearings, then
 * answers for single plants from it. `build_ground_cover_mask` prepares the edits as local shapes,
 * sizes one mask around them all, and applies them band by band in parallel. Within a band the
 * edits run in list order, because each works on the share that the earlier ones left.
 * `keep_plant` compares the nearest node's share with a number fixed by the plant's position.
 */
#include "marl-retouche/ground_cover_mask.hpp"

#include <atomic>
#include <cmath>
#include <utility>
#include <variant>

#include "marl-base/parallel.hpp"
#include "marl-retouche/hash.hpp"
#include "marl-retouche/node_range.hpp"
#include "marl-retouche/stroke_reach.hpp"

namespace marl::retouche {
namespace {

constexpr double max_mask_nodes = 16'000'000;
constexpr uint32_t thinning_salt = 0xb54a1e2f;
constexpr size_t rows_per_band = 64;

struct Brush {
    Stroke stroke;
    std::vector<IndexCell> cells;  ///< `cells_in_reach` of the stroke.
    bool erases = false;
};

using Clearing = std::vector<Vec2>;
using MaskItem = std::variant<Brush, Clearing>;

std::vector<MaskItem> mask_items(std::span<const Retouche> edits, Geo origin) {
    std::vector<MaskItem> items;
    for (const Retouche& edit : edits) {
        if (const auto* grass = visible_as<Herbe>(edit)) {
            Stroke stroke = prepare_stroke(grass->t, origin);
            // Computed before the next line moves `stroke` away.
            std::vector<IndexCell> cells = cells_in_reach(stroke);
            items.emplace_back(Brush{std::move(stroke), std::move(cells), grass->gomme});
        } else if (const auto* clearing = visible_as<Vide>(edit)) {
            items.emplace_back(to_local(clearing->zone, origin));
        }
    }
    return items;
}

Rect item_extent(const MaskItem& item) {
    if (const auto* brush = std::get_if<Brush>(&item)) return extent_of(brush->stroke);
    return extent_of(std::get<Clearing>(item));
}

VegetationMask untouched_mask(const Rect& extent) {
    VegetationMask mask;
    // The cell doubles until the estimated node count fits. For 10000 by 6000 m, a 1 m cell gives
    // 10002 × 6002, about 60 million; 2 m gives 5002 × 3002, about 15 million, and is kept.
    const Vec2 size = extent.max - extent.min;
    while ((size.x / mask.cell + 2) * (size.y / mask.cell + 2) > max_mask_nodes) mask.cell *= 2;
    // The origin snaps down to a multiple of the cell, and the last node lies at or past the far
    // edge. With a cell of 1, x from 3.4 to 10.2 gives `x0` 3 and ceil(7.2) + 1 = 9 nodes.
    mask.x0 = std::floor(extent.min.x / mask.cell) * mask.cell;
    mask.y0 = std::floor(extent.min.y / mask.cell) * mask.cell;
    mask.nx = ceil_to<size_t>((extent.max.x - mask.x0) / mask.cell) + 1;
    mask.ny = ceil_to<size_t>((extent.max.y - mask.y0) / mask.cell) + 1;
    mask.values.assign(mask.nx * mask.ny, 1);
    return mask;
}

/// Applies every item, in order, to the nodes of `band`; gives the nodes measured.
uint64_t apply_to_band(RasterView<float> mask, std::span<const MaskItem> items, const NodeRange& band) {
    uint64_t measured = 0;
    for (const MaskItem& item : items) {
        if (const auto* brush = std::get_if<Brush>(&item)) {
            const Stroke& stroke = brush->stroke;
            measured += for_each_node_in_reach(mask, stroke, brush->cells, band, [&](float& share, Vec2, double d) {
                const double pressure = brush_weight(stroke, d) * stroke.force;
                // Erasing scales the share; painting closes part of the gap to 1, so it changes
                // nothing where the share is still 1. Erasing at pressure 0.25 takes 1 to 0.75,
                // then to 0.5625.
                share = static_cast<float>(brush->erases ? share * (1 - pressure) : share + (1.0 - share) * pressure);
            });
        } else {
            const Clearing& polygon = std::get<Clearing>(item);
            // Offsets count from the whole mask's first row, so `all` and not `band` must give
            // them. Clipping to the band keeps parallel bands from writing the same node.
            const NodeRange all = all_nodes(mask);
            for_each_node(clipped(nodes_around(mask, extent_of(polygon)), band), [&](int64_t col, int64_t row) {
                if (polygon_contains(polygon, node_position(mask, col, row))) mask.values[all.offset(col, row)] = 0;
            });
        }
    }
    return measured;
}

}  // namespace

std::optional<VegetationMask> build_ground_cover_mask(std::span<const Retouche> edits, Geo origin,
                                                      uint64_t* measured_nodes) {
    const std::vector<MaskItem> items = mask_items(edits, origin);
    if (items.empty()) return std::nullopt;
    Rect extent = item_extent(items.front());
    for (const MaskItem& item : items) extent = united(extent, item_extent(item));

    VegetationMask mask = untouched_mask(extent);
    const RasterView<float> view{{mask.x0, mask.y0, mask.cell, mask.nx, mask.ny}, mask.values};
    // Each band of rows takes every item in order, so the nodes see the same sequence whatever the thread count.
    std::atomic<uint64_t> measured = 0;
    parallel_batches(mask.ny, rows_per_band, [&](size_t begin, size_t end) {
        const NodeRange band{0, static_cast<int64_t>(mask.nx) - 1, static_cast<int64_t>(begin),
                             static_cast<int64_t>(end) - 1};
        measured += apply_to_band(view, items, band);
    });
    if (measured_nodes) *measured_nodes = measured;
    return mask;
}

bool keep_plant(const VegetationMask& mask, Vec2 position) {
    const auto col = round_to<int64_t>((position.x - mask.x0) / mask.cell);
    const auto row = round_to<int64_t>((position.y - mask.y0) / mask.cell);
    // Tested while signed, before the casts to `size_t`. The mask covers the edited area alone, so
    // a plant outside it stays.
    if (col < 0 || row < 0 || std::cmp_greater_equal(col, mask.nx) || std::cmp_greater_equal(row, mask.ny)) return true;
    const float share = mask.values[static_cast<size_t>(row) * mask.nx + static_cast<size_t>(col)];
    const auto centimetres = [](double metres) { return round_to<int32_t>(100 * metres); };
    // The strict comparison suits a number in [0, 1): a share of 1 keeps every plant and 0 keeps
    // none. The number depends on the position alone, so raising a share never drops a plant that
    // was kept.
    return share > lattice_uniform(centimetres(position.x), centimetres(position.y), thinning_salt);
}

}  // namespace marl::retouche
