/*
 * Reads a route folder into a Route and gives up at the first fault, which MARL_TRY passes up to
 * the caller. The JSON text is read, parsed and checked for its format, then the centre line is
 * read, then the rasters side by side, then the arms, whose indices are checked against the number
 * of centre points. The full read compares the identity of the folder's files before and after, so
 * that parts of two routes are not mixed. A shorter entry point reads the centre line and origin
 * alone.
 */
#include "marl-stage/corridor/route.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "marl-base/file_set.hpp"
#include "marl-base/json.hpp"
#include "marl-base/number.hpp"
#include "marl-base/parallel.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/route/folder.hpp"
#include "marl-geo/route/folder_reader.hpp"

namespace marl::stage {
namespace {

constexpr std::string_view what = "route";
constexpr std::string_view default_surface = "gravel";

// Limits on what route.json may hold. Lists, coordinates and centre line widths beyond them are
// refused, whereas an arm's width is clamped and its surface text is cut.
constexpr size_t max_centre_points = 200'000;
constexpr size_t max_arms = 2000;
constexpr size_t max_arm_points = 20'000;
constexpr size_t max_arm_surface_chars = 32;
constexpr double max_coordinate_m = 10'000'000;
constexpr double max_width_m = 1000;
constexpr double min_arm_width_m = 2.5;
constexpr double max_arm_width_m = 20;

Result<double> read_number(const Json& value, std::string_view label) {
    const auto number = value.as_f64();
    if (!number) return invalid(what, "{} : nombre attendu", label);
    return *number;
}

// Both ends are allowed: with limits of 0 and 1000, a width of exactly 0 or 1000 passes.
Result<double> read_number_within(const Json& value, std::string_view label, double low, double high) {
    MARL_TRY(const double number, read_number(value, label));
    if (number < low || number > high) return invalid(what, "{} : {} hors limites", label, debug_text(number));
    return number;
}

Result<double> read_coordinate(const Json& value, std::string_view label) {
    return read_number_within(value, label, -max_coordinate_m, max_coordinate_m);
}

Result<std::vector<Vec3>> read_points(const Json& list, std::string_view error_prefix) {
    std::vector<Vec3> points;
    for (const Json& item : list.items()) {
        if (item.items().size() != 3) return invalid(what, "{}point [x, y, z] attendu", error_prefix);
        // The reference stays valid because nothing is appended until the next turn of the loop.
        Vec3& point = points.emplace_back();
        MARL_TRY(point.x, read_coordinate(item[0], "x"));
        MARL_TRY(point.y, read_coordinate(item[1], "y"));
        MARL_TRY(point.z, read_coordinate(item[2], "z"));
    }
    return points;
}

/// Zeros unless the list has one value a point.
Result<std::vector<double>> read_banks(const Json& list, size_t point_count) {
    // Starts flat, and a list of another length leaves it so. A list of the right length must hold
    // numbers throughout, or the read fails.
    std::vector<double> banks(point_count);
    if (list.items().size() != point_count) return banks;
    for (size_t i = 0; i < point_count; ++i) {
        MARL_TRY(banks[i], read_number(list[i], "dévers"));
    }
    return banks;
}

Result<> read_centre_line(const Json& document, Route& route) {
    for (const std::string_view key : {"center", "width", "surface"}) {
        if (!document[key].is_array()) return invalid(what, "{} absent", key);
    }
    const size_t count = document["center"].size();
    const Json& widths = document["width"];
    const Json& surfaces = document["surface"];
    // The lengths are compared before anything is read, so that the loops below give the route
    // lists of one length. Three points with two widths are refused here.
    if (count < 2 || count > max_centre_points || widths.size() != count || surfaces.size() != count) {
        return invalid(what, "{} points, {} largeurs, {} surfaces", count, widths.size(), surfaces.size());
    }

    MARL_TRY(route.center, read_points(document["center"], ""));
    for (const Json& width : widths.items()) {
        MARL_TRY(route.width.emplace_back(), read_number_within(width, "largeur", 0, max_width_m));
    }
    // A surface that is not a string becomes gravel and is not a fault, so the list still has one
    // entry per point.
    for (const Json& surface : surfaces.items())
        route.surface.emplace_back(surface.as_string().value_or(default_surface));

    const Json& banks = document["bank"];
    // read_banks would quietly turn a list of the wrong length into zeros. The stage refuses it
    // first; an arm has no such check and is read as flat.
    if (banks.is_array() && banks.size() != count)
        return invalid(what, "{} dévers pour {} points", banks.size(), count);
    MARL_TRY(route.bank, read_banks(banks, count));
    MARL_TRY(route.step, read_number(document["step"], "step"));
    return {};
}

/// The folder reader's refusals are the route's faults here.
template <class T>
Result<T> as_route_fault(Result<T> result) {
    // Only a stated refusal is rewrapped, with its message unchanged; any other error goes on as
    // it came.
    if (!result) {
        if (const auto* stated = result.error().template as<ReadError::Stated>()) {
            return invalid(what, "{}", stated->message);
        }
    }
    return result;
}

template <class Cell>
Result<std::optional<Grid<Cell>>> read_raster(const geo::RouteJson& document, std::string_view key,
                                              size_t values_per_cell = 1) {
    return as_route_fault(geo::read_route_raster<Cell>(document, key, values_per_cell));
}

// The cell type is deduced from the destination, so each call reads the type that its field of the
// route holds.
template <class Cell>
Result<> read_raster_into(std::optional<Grid<Cell>>& raster, const geo::RouteJson& document, std::string_view key,
                          size_t values_per_cell = 1) {
    MARL_TRY(raster, read_raster<Cell>(document, key, values_per_cell));
    return {};
}

Result<> read_rasters(const geo::RouteJson& document, Route& route) {
    constexpr size_t rgb = 3;
    // Each entry writes a different field of the route and only reads the document, so they can
    // run at once. The array size must match the number of entries: a spare slot would hold an
    // empty function, which throws when called.
    const std::array<std::function<Result<>()>, 9> reads{
        [&] { return read_raster_into(route.terrain, document, "terrain"); },
        [&] { return read_raster_into(route.vegetation, document, "vegetation"); },
        [&] { return read_raster_into(route.forest, document, "forest"); },
        [&] { return read_raster_into(route.ortho, document, "ortho", rgb); },
        [&] { return read_raster_into(route.far_terrain, document, "far_terrain"); },
        [&] { return read_raster_into(route.far_ortho, document, "far_ortho", rgb); },
        [&] { return read_raster_into(route.far_forest, document, "far_forest"); },
        [&] { return read_raster_into(route.horizon_terrain, document, "horizon_terrain"); },
        [&] { return read_raster_into(route.horizon_ortho, document, "horizon_ortho", rgb); },
    };
    // Reading a raster is mostly copying its bytes into pages that are new: the files are read side by side, and
    // the first failure in the order above is the one told.
    std::array<Result<>, reads.size()> outcomes;
    // Each read stores its outcome in its own slot, so a failure neither stops the others nor
    // overwrites their result.
    parallel_for(reads.size(), [&](size_t raster) { outcomes[raster] = reads[raster](); });
    for (const Result<>& outcome : outcomes) MARL_TRY(outcome);
    return {};
}

// Gives nothing for an unknown name or a value that is no string. read_arm refuses that for kind
// but accepts it for continues.
std::optional<ArmKind> arm_kind(const Json& value) {
    const auto name = value.as_string();
    if (name == "avant") return ArmKind::Avant;
    if (name == "apres") return ArmKind::Apres;
    if (name == "embranchement") return ArmKind::Embranchement;
    return std::nullopt;
}

Result<size_t> read_centre_index(const Json& entry, std::string_view key, size_t centre_points) {
    const auto index = entry[key].as_u64();
    // The index counts from zero: on a stage of 500 points, 499 is the last one allowed.
    if (!index || *index >= centre_points) return invalid(what, "arms.{}", key);
    return *index;
}

Result<Arm> read_arm(const Json& entry, size_t centre_points) {
    const auto kind = arm_kind(entry["kind"]);
    if (!kind) return invalid(what, "arms.kind");
    Arm arm{.kind = *kind, .continues = arm_kind(entry["continues"])};
    MARL_TRY(arm.at, read_centre_index(entry, "at", centre_points));
    // A missing or null value means that the arm does not come back; any other value must be a
    // valid centre index.
    if (!entry["back"].is_null()) {
        MARL_TRY(arm.back, read_centre_index(entry, "back", centre_points));
    }

    const size_t count = entry["center"].items().size();
    if (count < 2 || count > max_arm_points) return invalid(what, "arms.center");
    MARL_TRY(arm.center, read_points(entry["center"], "arms : "));
    MARL_TRY(arm.bank, read_banks(entry["bank"], count));
    MARL_TRY(const double width, read_number(entry["width"], "arms.width"));
    // A width out of range is brought to the nearest limit, not refused: 1 becomes 2.5 and 30
    // becomes 20.
    arm.width = std::clamp(width, min_arm_width_m, max_arm_width_m);
    arm.surface = first_chars(entry["surface"].as_string().value_or(default_surface), max_arm_surface_chars);
    return arm;
}

Result<std::vector<Arm>> read_arms(const Json& document, size_t centre_points) {
    const auto entries = document["arms"].items();
    if (entries.size() > max_arms) return invalid(what, "{} routes qui rejoignent la spéciale", entries.size());
    std::vector<Arm> arms;
    for (const Json& entry : entries) {
        MARL_TRY(arms.emplace_back(), read_arm(entry, centre_points));
    }
    return arms;
}

// A missing, non-numeric or out-of-range position leaves the route without an origin; it is not a
// fault.
std::optional<RouteOrigin> read_origin(const Json& entry) {
    const auto lat = entry["lat"].as_f64();
    const auto lon = entry["lon"].as_f64();
    if (!lat || !lon || std::abs(*lat) > 90 || std::abs(*lon) > 180) return std::nullopt;
    return RouteOrigin{*lat, *lon};
}

/// Of route.json's text, read once into `text`.
Result<geo::RouteJson> read_route_document(const Path& folder, std::optional<std::string>& text) {
    // The text is stored before it is parsed, so the caller still has it when the JSON or its
    // format is refused.
    MARL_TRY(text, as_route_fault(geo::read_route_json_text(folder)));
    MARL_TRY(geo::RouteJson route_json, as_route_fault(geo::parse_route_json(folder, *text)));
    const Json& document = route_json.root;
    if (document["format"].as_string() != "brix-route/1") {
        return invalid(what, "format {} inconnu", document["format"].text());
    }
    return route_json;
}

Result<Route> read_route_files(const Path& folder, std::optional<std::string>& text) {
    MARL_TRY(const geo::RouteJson route_json, read_route_document(folder, text));
    const Json& document = route_json.root;
    Route route;
    // The centre line comes before the arms, whose indices are checked against its length, and
    // before the rasters, so that a fault in it is told without reading them.
    MARL_TRY(read_centre_line(document, route));
    MARL_TRY(read_rasters(route_json, route));
    for (const Json& credit : document["attribution"].items()) {
        // Entries that are not strings are skipped. Here text is the credit and hides the
        // parameter that holds route.json.
        if (const auto text = credit.as_string()) route.attribution.emplace_back(*text);
    }
    MARL_TRY(route.arms, read_arms(document, route.center.size()));
    route.origin = read_origin(document["origin"]);
    // Without a name in the document, the default of Route stays.
    if (const auto name = document["name"].as_string()) route.name = *name;
    return route;
}

}  // namespace

Result<Route> read_route(const Path& folder) {
    std::optional<std::string> text;
    return read_route(folder, text);
}

Result<Route> read_route(const Path& folder, std::optional<std::string>& text) {
    // A switch cut short is finished first, so that the files compared below are those read.
    MARL_TRY(as_route_fault(geo::finish_interrupted_route(folder)));
    const FileSet set = geo::route_file_set();
    // Taken after the unfinished switch is completed, since completing it changes files and would
    // otherwise look like a route written during the read.
    const uint64_t before = set_identity(folder, set);
    MARL_TRY(Route route, read_route_files(folder, text));
    // A route written meanwhile may have given rasters of another route than route.json's: one whole route, or none.
    if (set_identity(folder, set) != before) return invalid(what, "{}", geo::interrupted_route_text);
    return route;
}

// The rasters, arms, attribution and name keep their defaults, so the name is not the one in
// route.json.
Result<Route> read_route_line(const Path& folder) {
    std::optional<std::string> text;
    MARL_TRY(const geo::RouteJson route_json, read_route_document(folder, text));
    Route route;
    MARL_TRY(read_centre_line(route_json.root, route));
    route.origin = read_origin(route_json.root["origin"]);
    return route;
}

// The comparison is exact: asphalt is paved, while Asphalt, or any value not in the list, is not.
bool is_paved(std::string_view surface) { return std::ranges::find(paved_surfaces, surface) != paved_surfaces.end(); }

}  // namespace marl::stage
