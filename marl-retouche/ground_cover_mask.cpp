#include "marl-retouche/ground_cover_mask.hpp"

#include <cmath>
#include <utility>

#include "marl-retouche/hash.hpp"
#include "marl-retouche/node_range.hpp"

namespace marl::retouche {
namespace {

constexpr double max_mask_nodes = 16'000'000;
constexpr uint32_t thinning_salt = 0xb54a1e2f;

std::optional<Rect> edited_extent(std::span<const Retouche> edits, Geo origin) {
    std::optional<Rect> extent;
    const auto add = [&](const Rect& more) { extent = united(extent.value_or(more), more); };
    for (const Retouche& edit : edits) {
        if (const auto* grass = visible_as<Herbe>(edit)) add(extent_of(prepare_stroke(grass->t, origin)));
        if (const auto* clearing = visible_as<Vide>(edit)) add(extent_of(to_local(clearing->zone, origin)));
    }
    return extent;
}

VegetationMask untouched_mask(const Rect& extent) {
    VegetationMask mask;
    const Vec2 size = extent.max - extent.min;
    while ((size.x / mask.cell + 2) * (size.y / mask.cell + 2) > max_mask_nodes) mask.cell *= 2;
    mask.x0 = std::floor(extent.min.x / mask.cell) * mask.cell;
    mask.y0 = std::floor(extent.min.y / mask.cell) * mask.cell;
    mask.nx = ceil_to<size_t>((extent.max.x - mask.x0) / mask.cell) + 1;
    mask.ny = ceil_to<size_t>((extent.max.y - mask.y0) / mask.cell) + 1;
    mask.values.assign(mask.nx * mask.ny, 1);
    return mask;
}

void brush(RasterView<float> mask, const Stroke& stroke, bool erases) {
    for_each_node(mask, extent_of(stroke), [&](float& share, Vec2 position) {
        const double pressure = stroke_falloff(stroke, position) * stroke.force;
        share = static_cast<float>(erases ? share * (1 - pressure) : share + (1.0 - share) * pressure);
    });
}

}  // namespace

std::optional<VegetationMask> build_ground_cover_mask(std::span<const Retouche> edits, Geo origin) {
    const auto extent = edited_extent(edits, origin);
    if (!extent) return std::nullopt;
    VegetationMask mask = untouched_mask(*extent);
    const RasterView<float> view{{mask.x0, mask.y0, mask.cell, mask.nx, mask.ny}, mask.values};
    for (const Retouche& edit : edits) {
        if (const auto* grass = visible_as<Herbe>(edit)) {
            brush(view, prepare_stroke(grass->t, origin), grass->gomme);
        } else if (const auto* clearing = visible_as<Vide>(edit)) {
            const std::vector<Vec2> polygon = to_local(clearing->zone, origin);
            for_each_node(view, extent_of(polygon), [&](float& share, Vec2 position) {
                if (polygon_contains(polygon, position)) share = 0;
            });
        }
    }
    return mask;
}

bool keep_plant(const VegetationMask& mask, Vec2 position) {
    const auto col = round_to<int64_t>((position.x - mask.x0) / mask.cell);
    const auto row = round_to<int64_t>((position.y - mask.y0) / mask.cell);
    if (col < 0 || row < 0 || std::cmp_greater_equal(col, mask.nx) || std::cmp_greater_equal(row, mask.ny)) return true;
    const float share = mask.values[static_cast<size_t>(row) * mask.nx + static_cast<size_t>(col)];
    const auto centimetres = [](double metres) { return round_to<int32_t>(100 * metres); };
    return share > lattice_uniform(centimetres(position.x), centimetres(position.y), thinning_salt);
}

}  // namespace marl::retouche
