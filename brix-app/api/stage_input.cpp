/*
 * Turns loose JSON into checked names, points and plans, or into refusals that carry a code for
 * the page. A plan comes either from a "plan" member or from the end points with the via points
 * between them, and both forms end as the same PlanDocument. check_plan chooses the form for
 * stored stages and changes the status of what the other readers refuse.
 */
#include "brix-app/api/stage_input.hpp"

#include <cmath>

#include "brix-app/library/library.hpp"

namespace brix::app {

using geo::max_via_points;

ApiResult<std::string> read_text_field(const Json& value) {
    if (const auto text = meta_text(value)) return std::string(*text);
    return api_error(400, "nom", format("nom : de 1 à {} caractères", max_meta_text_chars),
                     {std::to_string(max_meta_text_chars)});
}

std::optional<geo::LatLon> parse_latlon(const Json& value) {
    const auto lat = value[0].as_f64();
    const auto lon = value[1].as_f64();
    // The limits themselves are allowed: [90, 180] passes and [90.5, 0] does not. A third element
    // is refused too.
    if (value.size() != 2 || !lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return geo::LatLon{*lat, *lon};
}

Json latlon_json(geo::LatLon point) { return Json::array({point.lat, point.lon}); }

ApiResult<std::vector<geo::LatLon>> parse_via_points(const Json& via) {
    if (!via.is_null() && (!via.is_array() || via.size() > max_via_points)) {
        return api_error(400, "via-trop", format("via : {} points au plus", max_via_points),
                         {std::to_string(max_via_points)});
    }
    std::vector<geo::LatLon> points;
    for (const Json& item : via.items()) {
        const auto point = parse_latlon(item);
        if (!point) return api_error(400, "via", "via : [[lat, lon], …]");
        points.push_back(*point);
    }
    return points;
}

ApiResult<geo::PlanDocument> plan_from_points(const Json& document) {
    const auto a = parse_latlon(document["a"]);
    const auto b = parse_latlon(document["b"]);
    if (!a || !b) return api_error(400, "points", "a et b : [lat, lon]");
    geo::PlanDocument plan;
    // The via points are read before the ends are added, so the limit on their number does not
    // count A and B.
    MARL_TRY(plan.points, parse_via_points(document["via"]));
    plan.points.insert(plan.points.begin(), *a);
    plan.points.push_back(*b);
    // One troncon joins each pair of neighbouring points: two via points make four points and
    // three troncons.
    plan.troncons.assign(plan.points.size() - 1, {.mode = geo::TronconMode::Route});
    return plan;
}

ApiResult<geo::PlanDocument> read_plan_member(const Json& document) {
    // A missing member takes the same path as a plan that does not parse, so both give the refusal
    // "plan".
    auto plan = document.contains("plan") ? geo::parse_plan(document["plan"]) : refuse("plan absent");
    if (!plan) return api_error(400, "plan", plan.error(), {plan.error()});
    return *std::move(plan);
}

ApiResult<geo::PlanDocument> check_plan(const Json& meta) {
    if (!meta.contains("plan") && !(parse_latlon(meta["a"]) && parse_latlon(meta["b"]))) {
        return api_error(409, "sans-a-b", "spéciale sans A ni B : elle ne vient pas de la carte");
    }
    // When both forms are present, "plan" wins and the points are not read.
    auto plan = meta.contains("plan") ? read_plan_member(meta) : plan_from_points(meta);
    // The readers refuse with 400, as for a request body; here the same faults lie in stored data.
    if (!plan) plan.error().status = 409;
    return plan;
}

}  // namespace brix::app
