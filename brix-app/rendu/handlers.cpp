/*
 * Answers the render requests for one stage. The id is resolved to a stage folder, the cache
 * supplies its render state, and the remaining path segments choose between the tile tree, the
 * tree list and a single tile. An error in the first two steps is returned before the path is
 * looked at.
 */
#include "brix-app/rendu/handlers.hpp"

#include "brix-app/rendu/manifest.hpp"
#include "brix-app/rendu/tile.hpp"
#include "brix-app/rendu/tree_list.hpp"
#include "marl-base/number.hpp"

namespace brix::app {
namespace {

Response ok_bytes(ByteView bytes) { return {200, "application/octet-stream", std::string(as_text(bytes))}; }

ApiResult<Response> get_tree_list(const RenderState& state) {
    // The state holds the result, failure included, and `list` only refers to it, so the bytes are
    // copied into the response.
    const RenderResult<Bytes>& list = state.tree_list.get([&] { return build_tree_list(state); });
    if (!list) return detailed_error(500, "rendu", "arbres", list.error());
    return ok_bytes(*list);
}

// Needs three elements, which `get_render` ensures by counting four segments before it drops the
// first. Text that is no number gives 400, numbers without a square in the tree give 404.
ApiResult<Response> get_tile(const RenderState& state, std::span<const std::string_view> address) {
    const auto level = parse_u32(address[0]);
    const auto column = parse_u64(address[1]);
    const auto row = parse_u64(address[2]);
    if (!level || !column || !row) return api_error(400, "tuile", "tuile : z/i/j");
    const auto tile = tile_square(state.root, *level, *column, *row);
    if (!tile) return api_error(404, "tuile", "tuile hors de l'arbre");
    return ok_bytes(build_tile(state, *tile));
}

}  // namespace

ApiResult<Response> get_render(const AppState& app, std::string_view id, std::span<const std::string_view> segments) {
    MARL_TRY(const StageFolder stage, named_stage(*app.stage_library, id));
    MARL_TRY(const SharedRenderState state, app.render_cache->build_preview_manifest(stage));
    if (segments.empty()) return ok_json(tile_tree_json(*state));
    if (segments.size() == 1 && segments[0] == "arbres") return get_tree_list(*state);
    if (segments.size() == 4 && segments[0] == "tuile") return get_tile(*state, segments.subspan(1));
    return unknown_path_error();
}

}  // namespace brix::app
