/*
 * Builds what the preview of a stage is drawn from and keeps it for later requests.
 * `build_preview_manifest` looks under the lock for a kept state of the same stage and route set;
 * failing that, it reads route.json, and `build_render_state` parses that text and loads the
 * rasters. The route set is read before the files and again after them, and a new state is kept if
 * the two agree. Failures travel as text until `refuse_route_text` turns them into a library
 * refusal.
 */
#include "brix-app/rendu/render_state.hpp"

#include "brix-app/library/set_version.hpp"

namespace brix::app {
namespace {

constexpr size_t kept_states = 2;
constexpr uint32_t max_tile_levels = 14;
constexpr int64_t ns_per_ms = 1'000'000;
constexpr uint64_t max_canopy_samples = 1 << 28;

TileTree tile_tree_around(const Rect& box) {
    TileTree tree;
    // Side and level grow together, so the side divided by 2^levels stays 16 m: a box of 3000 by
    // 1000 m gives 4096 m and 8 levels. The bound stops the square at 262,144 m, even for a larger
    // box.
    for (; tree.levels < max_tile_levels && tree.side < std::max(box.size().x, box.size().y); ++tree.levels) {
        tree.side *= 2;
    }
    tree.origin = box.centre() - Vec2{tree.side, tree.side} / 2;
    return tree;
}

TextResult<PreviewGround> read_ground(const RouteDocument& route) {
    PreviewGround ground;
    MARL_TRY(auto terrain, load_height_raster(route, "terrain"));
    MARL_TRY(ground.far_terrain, load_height_raster(route, "far_terrain"));
    MARL_TRY(ground.horizon_terrain, load_height_raster(route, "horizon_terrain"));
    MARL_TRY(ground.network, read_roads(route.root));
    // A missing key is a success without a raster, so the one raster that the preview cannot do
    // without is tested apart.
    if (!terrain) return refuse("route.json : pas de relief");
    ground.terrain = *std::move(terrain);
    return ground;
}

/// The state made of route.json's `text` as it was read, once: a route switched meanwhile gives one route or the other.
TextResult<SharedRenderState> build_render_state(const StageFolder& stage, const Result<std::string>& text,
                                                 uint64_t version, uint64_t route_set) {
    if (!text) return refuse("route.json : {}", text.error().text());
    const auto route = geo::parse_route_json(stage.route_dir(), *text);
    if (!route) return refuse("route.json : {}", route.error().text());

    auto state = std::make_shared<RenderState>();
    state->stage = stage;
    state->version = version;
    state->route_set = route_set;
    MARL_TRY(state->ground, read_ground(*route));
    state->heights = height_range(state->ground);
    state->root = tile_tree_around(box_of(state->ground.outermost()));
    state->lat = route->root["origin"]["lat"].as_f64().value_or(0);
    state->lon = route->root["origin"]["lon"].as_f64().value_or(0);
    state->follows_real_road = !route->root["osm_ways"].items().empty();
    MARL_TRY(state->ortho, open_photo_raster(*route, "ortho"));
    MARL_TRY(state->far_ortho, open_photo_raster(*route, "far_ortho"));
    MARL_TRY(state->horizon_ortho, open_photo_raster(*route, "horizon_ortho"));
    MARL_TRY(state->far_forest, load_class_raster(*route, "far_forest"));
    MARL_TRY(state->forest, load_class_raster(*route, "forest"));
    // Stored without MARL_TRY: a failure stays in the field and the state is still built.
    state->canopy = open_preview_raster(*route, "vegetation", sizeof(float), max_canopy_samples);
    return state;
}

/// The refusal of a route.json that the state could not be made of, told of the `text` that was read rather than of
/// the file as it stands now: damaged, unless the system failed to read it, which its reader says in its own words.
LibraryFailure refuse_route_text(const StageFolder& stage, const Result<std::string>& text, std::string_view failure) {
    const auto* io = text ? nullptr : text.error().as<IoError>();
    // A success here means that no more precise refusal applies; the failure text is then used
    // below.
    const LibraryResult<> damaged = text ? refuse_damaged_route(stage, IoResult<std::string>(*text))
                                    : io ? refuse_damaged_route(stage, std::unexpected(*io))
                                         : refuse_unopenable_route(stage);
    if (!damaged) return std::unexpected(damaged.error());
    if (!text) return detailed_library_failure("rendu", "rendu", failure);
    return unusable_route_error(failure);
}

}  // namespace

LibraryResult<int64_t> route_version(const StageFolder& stage) {
    const auto info = file_info(stage.route_file());
    if (!info) return missing_route_error(stage);
    return info->modified_ns / ns_per_ms;
}

LibraryResult<SharedRenderState> RenderCache::build_preview_manifest(const StageFolder& stage) {
    for (uint32_t read = 1;; ++read) {
        MARL_TRY(const int64_t written_ms, route_version(stage));
        // Tested before the cast, which would turn a date before 1970 into a huge version.
        if (written_ms < 0) return missing_route_error(stage);
        const auto version = static_cast<uint64_t>(written_ms);
        MARL_TRY(const uint64_t route_set, readable_route_set(stage));

        // Held while the state is built, so that callers waiting for the same route find it in the
        // list instead of loading it again. The `continue` below releases it, and the next turn
        // reads the version and the route set anew.
        const std::scoped_lock lock(lock_);
        for (const SharedRenderState& state : states_) {
            if (state->stage.id == stage.id && state->route_set == route_set) return state;
        }
        const auto text = geo::read_route_json_text(stage.route_dir());
        const auto built = build_render_state(stage, text, version, route_set);
        // A switch of the route set that began meanwhile may have mixed two routes: such a state is kept for no route.
        const auto after = route_set_version(stage);
        if (!after) return missing_route_error(stage);
        if (!built) {
            MARL_TRY(const bool again, changed_under_the_read(stage, route_set, read));
            if (again) continue;
            return refuse_route_text(stage, text, built.error());
        }
        if (*after != route_set) return *built;
        // One state a stage: the older one goes first, so that it does not push out another
        // stage's. Requests that still hold it keep it alive.
        std::erase_if(states_, [&](const SharedRenderState& state) { return state->stage.id == stage.id; });
        states_.insert(states_.begin(), *built);
        if (states_.size() > kept_states) states_.pop_back();
        return *built;
    }
}

}  // namespace brix::app
