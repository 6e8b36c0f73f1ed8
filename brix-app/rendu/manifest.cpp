/*
 * Describes the tile tree as one JSON object for the page: the root square, the tile constants,
 * the extent of each terrain grid, the range of heights, the place and a coarse forest map. It
 * only reads the RenderState. Optional grids that are absent give a missing box or a null forest,
 * so a reader has to expect both.
 */
#include "brix-app/rendu/manifest.hpp"

#include "brix-app/rendu/tile.hpp"
#include "marl-base/base64.hpp"

namespace brix::app {
namespace {

constexpr double forest_map_step_m = 16;

Json terrain_boxes(const PreviewGround& ground) {
    Json boxes;
    const auto add = [&](std::string_view name, const FloatGrid& grid) {
        const Rect box = box_of(grid);
        boxes.set(name, Json::array({box.min.x, box.min.y, box.max.x, box.max.y}));
    };
    add("fin", ground.terrain);
    // A key is there only when its grid is: without distant relief, "fin" stands alone.
    if (ground.far_terrain) add("loin", *ground.far_terrain);
    if (ground.horizon_terrain) add("horizon", *ground.horizon_terrain);
    return boxes;
}

/// The class at the middle of each square of about 16 m.
Json coarse_forest_map(const std::optional<ByteGrid>& forest) {
    if (!forest) return nullptr;
    // Whole cells, at least one: with cells of 5 m, 16 / 5 rounds to 3, hence squares of 15 m.
    const size_t stride = std::max<size_t>(round_to<size_t>(forest_map_step_m / forest->step), 1);
    // Cells that do not fill a last square are dropped: 100 columns at a stride of 3 give 33
    // squares, whose last middle, 32 * 3 + 1 = 97, is still in the grid.
    const size_t nx = forest->nx / stride;
    const size_t ny = forest->ny / stride;
    const auto middle = [&](size_t square) { return square * stride + stride / 2; };
    Bytes classes;
    for (size_t j = 0; j < ny; ++j) {
        for (size_t i = 0; i < nx; ++i) classes.push_back(forest->cells[middle(j) * forest->nx + middle(i)]);
    }
    return Json::object({{"x0", forest->x0},
                         {"y0", forest->y0},
                         {"step", static_cast<double>(stride) * forest->step},
                         {"nx", nx},
                         {"ny", ny},
                         {"b64", to_base64(classes)}});
}

}  // namespace

Json tile_tree_json(const RenderState& state) {
    const TileTree& root = state.root;
    return Json::object({
        {"format", "brix-rendu/1"},
        {"version", std::to_string(state.version)},
        {"racine",
         Json::object({{"x0", root.origin.x}, {"y0", root.origin.y}, {"cote", root.side}, {"niveaux", root.levels}})},
        {"n", tile_cells},
        {"feuille", leaf_tile_side_m},
        {"routeMax", max_drawn_road_tile_m},
        {"boites", terrain_boxes(state.ground)},
        {"z", Json::array({state.heights.lowest, state.heights.highest})},
        {"lieu", Json::object({{"lat", state.lat}, {"lon", state.lon}})},
        {"foret", coarse_forest_map(state.far_forest ? state.far_forest : state.forest)},
        {"basCote", shoulder_width_m},
    });
}

}  // namespace brix::app
