/*
 * Answers the 3D view's requests about one stage. Each finds the stage by its id, then calls
 * finish_cut_runs, and only then asks a cache for the render state or the vegetation; the first
 * step that fails gives the answer. The payloads are built from that shared state and sent as raw
 * bytes, except the manifest, which is JSON.
 */
#include "brix-app/host/render_routes.hpp"

#include "brix-app/library/leftovers.hpp"
#include "brix-app/rendu/cache_dir.hpp"
#include "brix-app/rendu/manifest.hpp"
#include "brix-app/rendu/tile.hpp"
#include "brix-app/rendu/tree_list.hpp"
#include "marl-base/number.hpp"

namespace brix::app {
namespace {

// Copies the bytes, so the response does not depend on the shared state once the handler has let
// go of it.
Response ok_bytes(ByteView bytes) { return {200, "application/octet-stream", std::string(as_text(bytes))}; }

ApiResult<Response> get_tree_list(const RenderState& state) {
    const TextResult<Bytes>& list = state.tree_list.get([&] { return build_tree_list(state); });
    // Of the canopy that the state opened with the rest of its route, which stood whole and was read whole.
    if (!list) return ApiFailure(unusable_route_error(list.error()).error());
    return ok_bytes(*list);
}

// Needs exactly three segments, which get_render makes sure of: "tuile/3/5/2" arrives as 3, 5, 2.
// Text that is not a number gives 400, numbers that name no tile of the tree give 404.
ApiResult<Response> get_tile(const RenderState& state, std::span<const std::string_view> address) {
    const auto level = parse_u32(address[0]);
    const auto column = parse_u64(address[1]);
    const auto row = parse_u64(address[2]);
    if (!level || !column || !row) return api_error(400, "tuile", "tuile : z/i/j");
    const auto tile = tile_square(state.root, *level, *column, *row);
    if (!tile) return api_error(404, "tuile", "tuile hors de l'arbre");
    return ok_bytes(build_tile(state, *tile));
}

// The common path of get_vegetation and get_grass, so that both draw on the same cache for a
// stage.
ApiResult<SharedVegetation> vegetation_of(const StageLibrary& library, VegetationCache& cache,
                                          const InstalledGame& game, std::string_view id) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    MARL_TRY(finish_cut_runs(library, stage));
    return cache.current_vegetation(game, render_cache_dir(library), stage);
}

}  // namespace

ApiResult<Response> get_render(const StageLibrary& library, RenderCache& cache, std::string_view id,
                               std::span<const std::string_view> segments) {
    MARL_TRY(const StageFolder stage, named_stage(library, id));
    MARL_TRY(finish_cut_runs(library, stage));
    // Comes before the segments are looked at, so a stage that cannot be rendered gives its own
    // error even where the path is unknown too.
    MARL_TRY(const SharedRenderState state, cache.build_preview_manifest(stage));
    if (segments.empty()) return ok_json(tile_tree_json(*state));
    if (segments.size() == 1 && segments[0] == "arbres") return get_tree_list(*state);
    if (segments.size() == 4 && segments[0] == "tuile") return get_tile(*state, segments.subspan(1));
    return unknown_path_error();
}

ApiResult<Response> get_vegetation(const StageLibrary& library, VegetationCache& cache, const InstalledGame& game,
                                   std::string_view id) {
    MARL_TRY(const SharedVegetation vegetation, vegetation_of(library, cache, game, id));
    return ok_bytes(vegetation_payload(*vegetation));
}

ApiResult<Response> get_grass(const StageLibrary& library, VegetationCache& cache, const InstalledGame& game,
                              std::string_view id, std::span<const std::string_view> square) {
    if (square.size() != 2) return unknown_path_error();
    // Signed, unlike a tile's column and row. The square is parsed before the vegetation is asked
    // for, so a malformed address costs no work on the stage.
    const auto i = parse_i64(square[0]);
    const auto j = parse_i64(square[1]);
    if (!i || !j) return api_error(400, "inconnu", "case : i/j");
    MARL_TRY(const SharedVegetation vegetation, vegetation_of(library, cache, game, id));
    return ok_bytes(grass_payload(*vegetation, {*i, *j}));
}

}  // namespace brix::app
