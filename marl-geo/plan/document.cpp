/*
 * Reads a plan from JSON, checking each value as it goes, and writes one back under the same keys.
 * The inner readers stop at the first bad value and refuse it with a bare message. The public
 * `parse_` functions wrap them and add the prefix, with the file's path if there is one, so a
 * reader that added its own would show it twice. What the rest of the planning relies on is
 * settled here, such as at least two points and exactly one tronçon per interval between them.
 */
#include "marl-geo/plan/document.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "marl-base/json_range.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/plan/world.hpp"
#include "marl-geo/route/designed_route.hpp"

namespace marl::geo {
namespace {

constexpr size_t max_points = max_via_points + 2;  // and A and B
// Keeps an unknown mode from filling the error message, as the text comes straight from the
// document.
constexpr size_t quoted_mode_chars = 20;
constexpr std::array<std::string_view, 7> surfaces{"asphalt", "concrete", "compacted", "fine_gravel",
                                                   "gravel",  "ground",   "dirt"};

TextResult<double> read_plan_number(const Json& value, std::string_view name, double low, double high) {
    return number_within(value, name, {low, high});
}

// The latitude comes first in each pair. The upper limit leaves room for both ends besides the via
// points.
TextResult<std::vector<LatLon>> read_points(const Json& list) {
    if (list.items().size() < 2 || list.items().size() > max_points) {
        return refuse("points : de 2 à {} [lat, lon]", max_points);
    }
    std::vector<LatLon> points;
    for (const Json& entry : list.items()) {
        const auto pair = entry.items();
        if (pair.size() != 2) return refuse("point : [lat, lon] attendu");
        MARL_TRY(const double lat, read_plan_number(pair[0], "latitude", -90, 90));
        MARL_TRY(const double lon, read_plan_number(pair[1], "longitude", -180, 180));
        points.push_back({lat, lon});
    }
    return points;
}

// An absent width or surface stays unset rather than taking a default value, which is how the
// design knows to use the road's own. When no mode can be read the tronçon follows real roads.
TextResult<Troncon> read_troncon(const Json& entry) {
    Troncon troncon;
    const std::string_view mode = entry["mode"].as_string().value_or("route");
    if (mode != "route" && mode != "dessin") return refuse("mode « {} » inconnu", first_chars(mode, quoted_mode_chars));
    troncon.mode = mode == "route" ? TronconMode::Route : TronconMode::Dessin;
    if (const Json& width = entry["largeur"]; !width.is_null()) {
        MARL_TRY(troncon.largeur, read_plan_number(width, "largeur", min_troncon_width_m, max_troncon_width_m));
    }
    if (const Json& surface = entry["revetement"]; !surface.is_null()) {
        // A value that is not text becomes an empty word, which is not in the list and is refused
        // like any unknown surface.
        const std::string_view word = surface.as_string().value_or("");
        if (std::ranges::find(surfaces, word) == surfaces.end()) return refuse("revêtement inconnu");
        troncon.revetement = word;
    }
    return troncon;
}

// The result has one entry per interval whatever the length of the list, so it can be indexed by
// interval without a check: four points give three tronçons, and the list may describe fewer. Only
// a longer list is refused, since its extra entries would match nothing.
TextResult<std::vector<Troncon>> read_troncons(const Json& list, size_t intervals) {
    std::vector<Troncon> troncons(intervals);
    for (size_t i = 0; i < intervals; ++i) {
        MARL_TRY(troncons[i], read_troncon(list[i]));
    }
    if (list.items().size() > intervals) return refuse("plus de tronçons que d'intervalles entre les points");
    return troncons;
}

TextResult<std::vector<ProfilPoint>> read_profile(const Json& list) {
    // Null means no edits; anything else must be an array within the limit.
    if (!list.is_null() && (!list.is_array() || list.size() > max_profile_edits)) {
        return refuse("profil : {} retouches au plus", max_profile_edits);
    }
    std::vector<ProfilPoint> edits;
    for (const Json& entry : list.items()) {
        // The reference stays valid because nothing else is appended before the next turn of the
        // loop.
        ProfilPoint& edit = edits.emplace_back();
        MARL_TRY(edit.s, read_plan_number(entry["s"], "profil.s", 0, 1'000'000));
        MARL_TRY(edit.dz, read_plan_number(entry["dz"], "profil.dz", -max_profile_dz_m, max_profile_dz_m));
        // Without the key the edit keeps the default of `ProfilPoint`.
        if (entry.contains("portee")) {
            MARL_TRY(edit.portee, read_plan_number(entry["portee"], "profil.portee", min_portee_m, 2000));
        }
    }
    return edits;
}

TextResult<Monde> read_world(const Json& settings) {
    Monde monde;
    const auto seed = settings["graine"].as_u64();
    // Checked before the cast, which would otherwise wrap: 4294967296 would silently become seed
    // 0.
    if (!seed || *seed > UINT32_MAX) return refuse("monde.graine");
    monde.graine = static_cast<uint32_t>(*seed);
    MARL_TRY(monde.hauteur, read_plan_number(settings["hauteur"], "monde.hauteur", 0, 600));
    MARL_TRY(monde.taille, read_plan_number(settings["taille"], "monde.taille", 200, 5000));
    MARL_TRY(monde.relief, read_plan_number(settings["relief"], "monde.relief", 0, 1));
    // Left unset when absent, so that a world written without it is read back the same.
    if (!settings["foret"].is_null()) {
        MARL_TRY(monde.foret, read_plan_number(settings["foret"], "monde.foret", 0, 1));
    }
    return monde;
}

// The world is a square, so each axis is tested on its own; points exactly on the edge are inside.
bool inside_world(LatLon point) {
    const Vec2 world = world_coordinates.to_local(point);
    return std::abs(world.x) <= world_half_side_m && std::abs(world.y) <= world_half_side_m;
}

TextResult<PlanDocument> read_plan(const Json& document) {
    // A document without a format is taken to be in the current one.
    if (document["format"].as_string().value_or(plan_format) != plan_format) return refuse("format inconnu");
    PlanDocument plan;
    MARL_TRY(plan.points, read_points(document["points"]));
    // Needs the points to be read first, as their number fixes how many tronçons there are.
    MARL_TRY(plan.troncons, read_troncons(document["troncons"], plan.points.size() - 1));
    MARL_TRY(plan.profil, read_profile(document["profil"]));
    if (!document["monde"].is_null()) {
        MARL_TRY(plan.monde, read_world(document["monde"]));
        if (!std::ranges::all_of(plan.points, inside_world)) {
            return refuse("point hors du monde inventé ({:.0f} km de côté)", 2 * world_half_side_m / 1000);
        }
        // A generated world has no road to follow.
        for (Troncon& troncon : plan.troncons) troncon.mode = TronconMode::Dessin;
    }
    // A missing or blank name ends up as no name at all, which lets the design choose a default.
    plan.nom = clean_plan_name(document["nom"].as_string().value_or(""));
    return plan;
}

// Unset widths and surfaces are written as null, which `read_troncon` takes as not overridden.
Json troncon_json(const Troncon& troncon) {
    return Json::object({{"mode", troncon.mode == TronconMode::Dessin ? "dessin" : "route"},
                         {"largeur", troncon.largeur},
                         {"revetement", troncon.revetement}});
}

Json profile_edit_json(const ProfilPoint& edit) {
    return Json::object({{"s", edit.s}, {"dz", edit.dz}, {"portee", edit.portee}});
}

Json world_json(const Monde& monde) {
    Json settings = Json::object(
        {{"graine", monde.graine}, {"hauteur", monde.hauteur}, {"taille", monde.taille}, {"relief", monde.relief}});
    if (monde.foret) settings.set("foret", *monde.foret);
    return settings;
}

}  // namespace

TextResult<PlanDocument> parse_plan(const Json& document) {
    auto plan = read_plan(document);
    if (!plan) return std::unexpected(plan_error(plan.error()));
    return plan;
}

TextResult<PlanDocument> parse_plan_file(const Json& document, const Path& file) {
    auto plan = read_plan(document);
    if (!plan) return std::unexpected(plan_error(file, plan.error()));
    return plan;
}

TextResult<Monde> parse_world(const Json& monde) {
    auto world = read_world(monde);
    if (!world) return std::unexpected(plan_error(world.error()));
    return world;
}

std::string plan_error(std::string_view text) { return format("plan : {}", text); }
std::string plan_error(const Path& file, std::string_view text) {
    return format("plan : {} : {}", path_text(file), text);
}

std::optional<std::string> clean_plan_name(std::string_view name) {
    std::string kept = printable_name(name);
    // Trimming only decides whether the name is blank; the text returned is the untrimmed one.
    if (trim(kept).empty()) return std::nullopt;
    return kept;
}

// A plan without a world gets a null `monde`, which `read_plan` treats like a missing one.
Json plan_to_json(const PlanDocument& plan) {
    return Json::object({{"format", plan_format},
                         {"nom", plan.nom},
                         {"points", plan_points_json(plan.points)},
                         {"troncons", Json::array_of(plan.troncons, troncon_json)},
                         {"profil", Json::array_of(plan.profil, profile_edit_json)},
                         {"monde", plan.monde ? world_json(*plan.monde) : Json()}});
}

Json plan_points_json(std::span<const LatLon> points) {
    return Json::array_of(points, [](LatLon point) { return Json::array({point.lat, point.lon}); });
}

}  // namespace marl::geo
