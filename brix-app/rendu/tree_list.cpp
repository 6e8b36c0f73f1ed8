/*
 * Packs the canopy's tops into one flat binary list: each top gets a ground height and a test
 * against the nearest road, and those kept fill two buffers in the same order, which are joined
 * behind their count.
 */
#include "brix-app/rendu/tree_list.hpp"

#include "marl-apercu/tree_tops.hpp"
#include "marl-base/out.hpp"

namespace brix::app {
namespace {

TextResult<std::vector<retouche::Summit>> read_canopy_tops(const RenderState& state) {
    if (!state.canopy) return std::unexpected(state.canopy.error());
    const auto& canopy = *state.canopy;
    // No canopy is no failure: the list then holds a count of zero and nothing else.
    if (!canopy) return {};
    auto tops = apercu::read_tree_tops(canopy->file, *canopy);
    if (!tops) return std::unexpected(tops.error().text());
    return *std::move(tops);
}

uint8_t forest_class_at(const RenderState& state, Vec2 point) {
    // The first grid that covers the point decides, so `forest` wins where both do, even with a
    // class of 0.
    for (const auto* layer : {&state.forest, &state.far_forest}) {
        if (!*layer) continue;
        const ByteGrid& grid = **layer;
        const Vec2 cell = (point - Vec2{grid.x0, grid.y0}) / grid.step;
        const auto column = to_int<size_t>(cell.x);
        const auto row = to_int<size_t>(cell.y);
        if (cell.x >= 0 && cell.y >= 0 && column < grid.nx && row < grid.ny) return grid.cells[row * grid.nx + column];
    }
    return 0;
}

}  // namespace

TextResult<Bytes> build_tree_list(const RenderState& state) {
    MARL_TRY(const auto tops, read_canopy_tops(state));
    Bytes records;
    Bytes classes;
    RoadHits hits;
    for (const auto& [x, y, height] : tops) {
        const double ground = preview_ground_height(state.ground, {x, y}, hits);
        // Reads the hits that the ground height call just above was given, so that call must come
        // first.
        if (const RoadHit* road = nearest_edge(hits); road && road->edge_distance() < shoulder_width_m) continue;
        for (const double value : {x, y, ground, height}) put_f32(records, static_cast<float>(value));
        classes.push_back(forest_class_at(state, {x, y}));
    }
    Bytes list;
    put_count(list, classes.size());
    put_bytes(list, records);
    put_bytes(list, classes);
    return list;
}

}  // namespace brix::app
