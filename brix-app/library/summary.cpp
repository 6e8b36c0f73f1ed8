#include "brix-app/library/summary.hpp"

#include <algorithm>

#include "brix-app/library/built.hpp"
#include "brix-app/library/documents.hpp"
#include "brix-app/library/route_plan.hpp"
#include "brix-app/library/set_version.hpp"
#include "marl-base/file.hpp"
#include "marl-base/math.hpp"
#include "marl-base/text.hpp"
#include "marl-base/vec.hpp"
#include "marl-geo/data/frame.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-geo/route/folder_reader.hpp"

namespace brix::app {
namespace {

std::vector<Vec3> usable_points(const Json& center) {
    std::vector<Vec3> points;
    for (const Json& item : center.items()) {
        const auto x = item[0].as_f64();
        const auto y = item[1].as_f64();
        const auto z = item[2].as_f64();
        if (x && y && z) points.push_back({*x, *y, *z});
    }
    return points;
}

/// [name, metres] for each surface, in the order in which the road first meets them.
Json surface_lengths(const Json& route) {
    const double step = route["step"].as_f64().value_or(1);
    std::vector<std::pair<std::string_view, double>> totals;
    std::map<std::string_view, size_t> places;
    for (const Json& sample : route["surface"].items()) {
        const auto name = sample.as_string();
        if (!name) continue;
        const auto [place, is_new] = places.try_emplace(*name, totals.size());
        if (is_new) totals.emplace_back(*name, 0);
        totals[place->second].second += step;
    }
    return Json::array_of(totals, [](const auto& total) {
        return Json::array({total.first, std::round(total.second)});
    });
}

Result<Json, std::string> summarise_route(const Path& file, const IoResult<std::string>& text) {
    if (!text) return refuse("{}", ReadError(text.error()).text());
    const auto parsed = geo::parse_route_json(file.parent_path(), *text);
    if (!parsed) return refuse("{}", parsed.error().text());
    const Json& route = parsed->root;

    if (!route.contains("origin")) return refuse("route.json : origin");
    const auto lat = route["origin"]["lat"].as_f64();
    const auto lon = route["origin"]["lon"].as_f64();
    if (!lat) return refuse("origin.lat");
    if (!lon) return refuse("origin.lon");
    if (!route["center"].is_array()) return refuse("route.json : center");
    const std::vector<Vec3> points = usable_points(route["center"]);
    if (points.size() < 2) return refuse("route.json : axe vide");

    const geo::LatLon end = geo::LocalFrame::at({*lat, *lon}).to_lat_lon(points.back().xy());
    const auto [lowest, highest] = std::ranges::minmax(points, {}, &Vec3::z);
    return Json::object({
        {"name", route["name"].as_string().value_or("")},
        {"length", std::round(route["length"].as_f64().value_or(0))},
        {"a", Json::array({*lat, *lon})},
        {"b", Json::array({end.lat, end.lon})},
        {"zmin", std::round(lowest.z)},
        {"zmax", std::round(highest.z)},
        {"surfaces", surface_lengths(route)},
        {"credits", route["attribution"]},
        {"relief", route.contains("terrain")},
    });
}

/// The route's summary, and where it was made of a read of route.json, the refusal that the same read gets: one
/// answer tells of one route.json.
struct RouteRead {
    Json summary;
    std::optional<LibraryResult<>> refusal{};
};

RouteRead route_summary(StageLibrary& library, const StageFolder& stage) {
    // Its rasters may be of two routes: the next route job, or the next start, finishes the switch.
    if (file_set_state(stage.route_dir(), geo::route_file_set()) == SetState::Interrupted) {
        return {Json::object({{"erreur", geo::interrupted_route_text}})};
    }
    if (!file_info(stage.route_file())) return {};
    const auto version = route_set_version(stage);
    const std::lock_guard lock(library.route_summaries_lock);
    StageLibrary::RouteSummary& cached = library.route_summaries[stage.id];
    if (version && !cached.value.is_null() && cached.route_set == *version) return {cached.value};
    const auto text = read_plain_file_capped(stage.route_file(), geo::max_route_json_bytes);
    const auto made = summarise_route(stage.route_file(), text);
    const Json summary = made ? *made : Json::object({{"erreur", made.error()}});
    // Kept only when the route set stood whole before and after, and so was the one read.
    if (version && route_set_version(stage) == version) cached = {summary, *version};
    return {summary, made ? std::nullopt : std::optional(refuse_damaged_route(stage, text))};
}

Json build_summary(const StageFolder& stage) {
    // What the install would not take is not built: a container beside the side files of another build, or beside
    // none, a file missing, a link or a pipe, which the install and the objects answer refuse, naming it.
    const auto build = whole_build(stage).value_or(std::nullopt);
    if (!build) return {};
    return Json::object({
        {"fichier", path_text(build->container.back().filename())},
        {"octets", build->container_bytes},
        {"date", file_date(build->table)},
    });
}

Json refusal_json(const LibraryError& error) {
    Json refusal =
        Json::object({{"erreur", error.message}, {"code", error.code}, {"args", Json::array_of(error.args)}});
    if (const Reason& reason = error.reason; !reason.code.empty()) {
        refusal.set("raison", Json::object({{"code", reason.code}, {"args", Json::array_of(reason.args)}}));
    }
    return refusal;
}

}  // namespace

DisplaySummary speciale_display_summary(StageLibrary& library, const StageFolder& stage) {
    return speciale_display_summary(library, stage, route_follows_plan(stage));
}

DisplaySummary speciale_display_summary(StageLibrary& library, const StageFolder& stage,
                                        const LibraryResult<std::optional<bool>>& follows_plan) {
    const auto read = try_read_speciale_meta(stage);
    // A route.json that its readers cannot open or read, which they refuse in these words. Read whole only where its
    // summary could not be made.
    auto route_read = refuse_unopenable_route(stage);
    RouteRead summarised = route_read ? route_summary(library, stage) : RouteRead{};
    Json route = std::move(summarised.summary);
    if (route_read && route.contains("erreur")) {
        // Of the read that the summary was made of, where it read route.json; a summary kept from an earlier request
        // read none.
        route_read = summarised.refusal ? *std::move(summarised.refusal) : refuse_damaged_route(stage);
    }
    if (!route_read) route = Json::object({{"erreur", route_read.error().message}});
    Json meta = read.value_or(Json::object());
    const std::string_view name = meta["nom"].as_string().value_or(route["name"].as_string().value_or(stage.id));
    Json summary = Json::object({{"id", stage.id}, {"nom", name}});
    summary.set("meta", std::move(meta));
    // The refusal that the stage's changes or its build get, which the page shows as it shows a refusal: it names the
    // file.
    if (!read) {
        summary.set("illisible", refusal_json(read.error()));
    } else if (!route_read) {
        summary.set("illisible", refusal_json(route_read.error()));
    } else if (!follows_plan) {
        summary.set("illisible", refusal_json(follows_plan.error()));
    }
    summary.set("route", std::move(route));
    summary.set("construite", build_summary(stage));
    return DisplaySummary(std::move(summary));
}

uint64_t file_date(const FileInfo& info) { return std::max<int64_t>(info.modified_ns, 0) / 1'000'000'000; }

}  // namespace brix::app
