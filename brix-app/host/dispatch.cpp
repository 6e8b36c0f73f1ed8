#include "brix-app/host/dispatch.hpp"

#include "brix-app/drawing/edit_document.hpp"
#include "brix-app/drawing/profile.hpp"
#include "brix-app/drawing/route_answers.hpp"
#include "brix-app/drawing/trace.hpp"
#include "brix-app/drawing/world.hpp"
#include "brix-app/host/game_render_routes.hpp"
#include "brix-app/host/render_routes.hpp"
#include "brix-app/host/stage_handlers.hpp"
#include "brix-app/host/update_routes.hpp"
#include "brix-app/library/game_state.hpp"
#include "brix-app/library/host_timing.hpp"
#include "brix-app/library/install.hpp"
#include "brix-app/library/library.hpp"
#include "brix-app/library/route_plan.hpp"
#include "brix-app/library/uninstall.hpp"
#include "brix-app/rendu/cache_dir.hpp"
#include "marl-base/file.hpp"
#include "marl-base/number.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/profile_edits.hpp"
#include "marl-geo/plan/vertical_profile.hpp"
#include "marl-geo/plan/world.hpp"
#include "marl-retouche/apply.hpp"
#include "marl-retouche/edit_list_reader.hpp"
#include "marl-retouche/summits.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/corridor/route.hpp"
#include "marl-stage/level/host_placement.hpp"
#include "marl-stage/level/marker_map.hpp"
#include "marl-stage/race/furniture/objects.hpp"
#include "marl-stage/step_lines.hpp"

namespace brix::app {
namespace {

using Segments = std::span<const std::string_view>;
using Answer = ApiResult<Response>;

/// What a route's handler is given.
struct Call {
    const AppState& app;
    const Request& request;
    std::string_view id;  ///< the segment at the pattern's first "*"
    Segments rest;        ///< the segments from the pattern's "**" on
    Json body;            ///< for `Method::PostJson`

    [[nodiscard]] StageLibrary& library() const { return *app.stage_library; }
    [[nodiscard]] JobTable& jobs() const { return *app.job_table; }
};

enum class Method { Get, Post, PostJson, Any };

/// Whether a route's handler reads or writes the library, or the caches beside it; and whether what it answers is
/// made from the stage's route, of which the answer then says whether it is of the stage's plan.
enum class Reach { Elsewhere, Library, StageRoute };

struct Route {
    Method method;
    std::string_view pattern;  ///< "*" is any one segment; a final "**" is any number of them
    Answer (*handle)(const Call&);
    Reach reach = Reach::Elsewhere;
};

Answer with_status(int status, const ApiResult<Json>& result) {
    if (!result) return ApiFailure(result.error());
    return json_response(status, *result);
}
Answer ok(const ApiResult<Json>& result) { return with_status(200, result); }
Answer created(const ApiResult<Json>& result) { return with_status(201, result); }

/// The square of the invented world: its centre [lat, lon], half its side in metres, and its metres per degree [of
/// latitude, of longitude], by which a point is in it or not.
Json world_square() {
    const marl::geo::LocalFrame& world = marl::geo::world_coordinates;
    return Json::object({{"origine", Json::array({world.origin.lat, world.origin.lon})},
                         {"demi_cote_m", marl::geo::world_half_side_m},
                         {"metres_par_degre", Json::array({world.ky, world.kx})}});
}

/// What the edit list's reader takes of the values that the editor's tools set, each range [least, most].
Json edit_bounds() {
    namespace retouche = marl::retouche;
    const auto range = [](marl::NumberRange range) { return Json::array({range.low, range.high}); };
    return Json::object({
        {"points_trait", retouche::max_stroke_points},
        {"coins_zone", retouche::max_polygon_points},
        {"rayon_m", range(retouche::brush_radii_m)},
        {"bord_m", range(retouche::borders_m)},
        {"densite", range(retouche::trees_per_hectare)},
        {"hauteur_foret_m", range(retouche::forest_heights_m)},
        {"hauteur_arbre_m", range(retouche::tree_heights_m)},
    });
}

/// The member "construction" of the state answer: what the page shows of a build before and while it runs, so that it
/// copies none of it. "etapes" maps each step's name, in the order of the build, to its weight on the progress bar, in
/// percent; "zone" holds, in metres, the margin kept around the ground ("marge_m"), the sides that the build may give
/// the play zone, the last one being the most ("cotes_m"), and the most that its box may measure upwards ("hauteur_m");
/// "asphalte" lists the surface values of a road that the game makes asphalt, every other one being gravel; "trace"
/// holds the limits of a plan ("via_max" points between A and B, "retouches_max" profile edits raising or lowering the
/// road by "dz_max_m" at most, the grade "pente_dessin" beyond which a drawn road is eased, the width of a road
/// from "largeur_min_m" to "largeur_max_m", "largeur_dessin_m" for a drawn one that no real road beside it gives one,
/// the square of an invented world that its points must lie in, "monde", `world_square`),
/// and how far a profile edit spreads: at least "portee_min_m" on each side, and wide enough that its bump, whose unit
/// shape rises at most "pente_unite" and curves at most "courbure_unite", gives the road no more than "pente_max" of
/// grade and "courbure_max" of curvature per metre; "retouches" holds how far from a tree or an object an edit takes
/// it ("prise_m"), the least height of a tree ("arbre_min_m"), what the edit list takes of the tools' values
/// ("bornes", `edit_bounds`), the objects that an edit may add ("objets"), and the least room of the markers that the
/// user places, in metres: from the road's start to the control ("debut_m"), from the control to the start and from the
/// finish to the stop ("ecart_m"), from the start to the finish ("chronometre_m") and from the stop to the road's end
/// ("fin_m"); "nom_max" is the most characters of a stage's name; "chrono", when the game can be read, holds the least
/// that the build times
/// ("chronometre_m") and the shortest road on which it does ("route_min_m"), in metres.
Json build_rules(const AppState& app) {
    Json weights = Json::object();
    for (const auto& step : marl::stage::build_step_list) weights.set(step.name, step.weight);
    const auto& zone = marl::stage::play_zone_limits;
    const auto& bump = marl::geo::profile_bump;
    using marl::stage::cm_per_m, marl::stage::MarkerMap, marl::stage::min_marker_gap_cm,
        marl::stage::min_timed_length_cm;
    Json rules = Json::object({
        {"etapes", std::move(weights)},
        {"zone", Json::object({{"marge_m", zone.side_margin_m},
                               {"cotes_m", Json::array_of(zone.box_sides_m)},
                               {"hauteur_m", zone.box_height_m}})},
        {"asphalte", Json::array_of(marl::stage::paved_surfaces)},
        {"trace", Json::object({{"via_max", marl::geo::max_via_points},
                                {"retouches_max", marl::geo::max_profile_edits},
                                {"dz_max_m", marl::geo::max_profile_dz_m},
                                {"pente_dessin", marl::geo::drawn_grade},
                                {"largeur_min_m", marl::geo::min_troncon_width_m},
                                {"largeur_max_m", marl::geo::max_troncon_width_m},
                                {"largeur_dessin_m", marl::geo::drawn_troncon_width_m},
                                {"monde", world_square()},
                                {"portee_min_m", marl::geo::min_portee_m},
                                {"bosse", Json::object({{"pente_unite", bump.unit_slope},
                                                        {"courbure_unite", bump.unit_curvature},
                                                        {"pente_max", bump.max_grade},
                                                        {"courbure_max", bump.max_curvature}})}})},
        {"retouches", Json::object({{"prise_m", marl::retouche::pick_radius_m},
                                    {"arbre_min_m", marl::retouche::min_tree_height_m},
                                    {"bornes", edit_bounds()},
                                    {"objets", Json::array_of(marl::stage::addable_objects())},
                                    {"reperes", Json::object({{"debut_m", MarkerMap::head_room / cm_per_m},
                                                              {"ecart_m", min_marker_gap_cm / cm_per_m},
                                                              {"chronometre_m", min_timed_length_cm / cm_per_m},
                                                              {"fin_m", MarkerMap::tail_room / cm_per_m}})}})},
        {"nom_max", max_meta_text_chars},
    });
    const auto& host = host_markers(app);
    if (const auto shortest = host ? shortest_timed_road(*host) : std::nullopt) {
        rules.set("chrono", Json::object({{"chronometre_m", marl::stage::min_timed_length_cm / marl::stage::cm_per_m},
                                          {"route_min_m", *shortest}}));
    }
    return rules;
}

Answer get_state(const Call& call) {
    const AppState& app = call.app;
    if (app.update_state) app.update_state->on_page_arrived();
    const Json game = Json::object({
        {"paks", path_json(app.game.paks_dir)},
        {"trouve", app.game.paks_dir && is_folder(*app.game.paks_dir)},
        {"usmap", app.game.usmap_path && is_file(*app.game.usmap_path)},
    });
    return ok(Json::object({
        {"version", BRIX_VERSION},
        {"bibliotheque", path_json(app.stage_library->folder)},
        {"jeu", game},
        {"travaux", app.job_table->list_jobs(short_journal_tail)},
        {"construction", build_rules(app)},
    }));
}

Answer get_job(const Call& call) {
    const auto id = parse_u32(call.id);
    const auto job = id ? call.jobs().get_job(*id) : std::nullopt;
    if (!job) return api_error(404, "travail-inconnu", "travail inconnu");
    return ok(*job);
}

Answer post_stop_job(const Call& call) {
    const auto id = parse_u32(call.id);
    if (!id || !call.jobs().stop_job(*id)) return api_error(409, "rien-a-arreter", "rien à arrêter");
    return ok(Json::object({{"ok", true}}));
}

Answer update(const Call& call) {
    return ok(update_route(call.app.update_state, call.app.job_table, call.request, call.rest));
}

Answer post_install(const Call& call) {
    const AppState& app = call.app;
    return ok(install_into_game(app.game, call.library(), app.brix_exe, build_hold_in(app.job_table)));
}

Answer game_render(const Call& call) {
    const AppState& app = call.app;
    return game_render_route(app.game, render_cache_dir(call.library()), *app.game_render_lock, call.request,
                             call.rest);
}

using enum Method;
using enum Reach;

// The first route that matches answers.
// clang-format off
constexpr Route routes[] = {
    {Get,      "etat",                   get_state},
    {Any,      "maj/**",                 update},

    {Get,      "speciales",              [](const Call& c) { return ok(list_speciales(c.library(), c.jobs())); }, Library},
    {PostJson, "speciales",              [](const Call& c) { return created(post_create_speciale(c.library(), c.jobs(), c.body)); }, Library},
    {Get,      "speciales/*",            [](const Call& c) { return ok(speciale_entry(c.library(), c.jobs(), c.id)); }, Library},
    {Post,     "speciales/*/construire", [](const Call& c) { return created(post_build(c.library(), c.jobs(), c.app.game, host_markers(c.app), c.id)); }, Library},
    {PostJson, "speciales/*/plan",       [](const Call& c) { return created(post_plan(c.library(), c.jobs(), c.id, c.body)); }, Library},
    {Post,     "speciales/*/route",      [](const Call& c) { return created(post_reroute(c.library(), c.jobs(), c.id)); }, Library},
    {PostJson, "speciales/*/renommer",   [](const Call& c) { return ok(set_speciale_text(c.library(), c.id, c.body, "nom")); }, Library},
    {PostJson, "speciales/*/lieu",       [](const Call& c) { return ok(set_speciale_text(c.library(), c.id, c.body, "lieu")); }, Library},

    {PostJson, "trace",                  [](const Call& c) { return ok(post_trace(c.body)); }},
    {PostJson, "profil",                 [](const Call& c) { return ok(post_profile(c.body)); }},
    {PostJson, "monde",                  [](const Call& c) { return ok(post_world(c.body)); }},
    {Get,      "speciales/*/apercu",     [](const Call& c) { return get_preview(c.library(), c.id); }, StageRoute},
    {Get,      "speciales/*/arbres",     [](const Call& c) { return get_trees(c.library(), c.id); }, StageRoute},
    {Get,      "speciales/*/objets",     [](const Call& c) { return ok(get_objects(c.library(), c.id)); }, StageRoute},
    {Get,      "speciales/*/retouches",  [](const Call& c) { return get_retouches(c.library(), c.id); }, Library},
    {Post,     "speciales/*/retouches",  [](const Call& c) { return ok(post_retouches(c.library(), c.id, c.request)); }, Library},

    {Get,      "speciales/*/rendu/vegetation", [](const Call& c) { return get_vegetation(c.library(), *c.app.vegetation_cache, c.app.game, c.id); }, StageRoute},
    {Get,      "speciales/*/rendu/herbe/**",   [](const Call& c) { return get_grass(c.library(), *c.app.vegetation_cache, c.app.game, c.id, c.rest); }, StageRoute},
    {Get,      "speciales/*/rendu/**",         [](const Call& c) { return get_render(c.library(), *c.app.render_cache, c.id, c.rest); }, StageRoute},

    {Get,      "jeu",                    [](const Call& c) { return ok(get_game(c.app.game)); }},
    {Post,     "jeu/installer",          post_install, Library},
    {Post,     "jeu/desinstaller",       [](const Call& c) { return ok(post_uninstall(c.app.game, c.library())); }, Library},
    {Any,      "rendu/jeu/**",           game_render, Library},

    {Get,      "travaux",                [](const Call& c) { return ok(c.jobs().list_jobs(list_journal_tail)); }},
    {Get,      "travaux/*",              get_job},
    {Post,     "travaux/*/arreter",      post_stop_job},
};
// clang-format on

bool accepts(Method method, const Request& request) {
    return method == Any || (method == Get ? request.is_get() : request.is_post());
}

/// Fills the call's `id` and `rest` when the segments fit the pattern.
bool match(std::string_view pattern, Segments segments, Call& call) {
    std::optional<std::string_view> id;
    for (const std::string_view wanted : split(pattern, '/')) {
        if (wanted == "**") break;
        if (segments.empty() || (wanted != "*" && wanted != segments.front())) return false;
        if (wanted == "*" && !id) id = segments.front();
        segments = segments.subspan(1);
    }
    call.id = id.value_or("");
    call.rest = segments;
    return segments.empty() || pattern.ends_with("**");
}

/// An answer made from the stage's route, with "X-Brix-Plan-Suivi" saying whether that route is of the stage's plan
/// ("true" or "false"; absent where it cannot be told, `route_follows_plan`). A plan.json that cannot be read tells
/// nothing, and takes nothing from an answer that shows the route alone.
Answer telling_route_plan(const Call& call, Answer answer) {
    if (!answer) return answer;
    const auto stage = named_stage(call.library(), call.id);
    const auto follows = stage ? route_follows_plan(*stage).value_or(std::nullopt) : std::nullopt;
    if (!follows) return answer;
    return std::move(*answer).with_header("X-Brix-Plan-Suivi", *follows ? "true" : "false");
}

Answer route_request(const AppState& app, const Request& request) {
    const auto segments = split(std::string_view(request.path).substr(api_prefix.size()), '/');
    Call call{app, request};
    for (const Route& route : routes) {
        if (!accepts(route.method, request) || !match(route.pattern, segments, call)) continue;
        // Once for the whole request: whatever it reads or writes, it does in the library that the start checked.
        if (route.reach != Elsewhere) {
            if (const auto placed = refuse_moved_library(call.library()); !placed) return library_error(placed.error());
        }
        if (route.method == PostJson) {
            MARL_TRY(call.body, read_json_body(request));
        }
        if (route.reach == StageRoute) return telling_route_plan(call, route.handle(call));
        return route.handle(call);
    }
    return request.is_get() || request.is_post() ? unknown_path_error() : method_error();
}

std::string_view method_name(Method method) {
    switch (method) {
        case Get: return "GET";
        case Post:
        case PostJson: return "POST";
        case Any: return "*";
    }
    return "*";
}

}  // namespace

std::vector<std::string> api_routes() {
    std::vector<std::string> names;
    for (const Route& route : routes) names.push_back(format("{} {}", method_name(route.method), route.pattern));
    return names;
}

Response dispatch_api(const AppState& app, const Request& request) {
    auto answer = route_request(app, request);
    return answer ? *std::move(answer) : error_response(answer.error());
}

}  // namespace brix::app
