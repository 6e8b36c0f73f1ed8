/*
 * Turns a designed route into route.json and raw raster files, and swaps them into a folder as one
 * set. The public writers all end in `write_route_set` and differ in whether they hold the folder
 * already and in the `Fingerprints` they pass. `raster_files` is the one table behind the file
 * set, the files written and the raster entries of route.json, which keeps their names in step.
 * Files are first written to a replacement; the switch at the end puts them in place.
 */
#include "marl-geo/route/folder.hpp"

#include <cmath>

#include "marl-base/file.hpp"
#include "marl-base/fnv.hpp"
#include "marl-base/rounding.hpp"
#include "marl-base/text.hpp"
#include "marl-geo/data/forest.hpp"
#include "marl-geo/data/ortho.hpp"
#include "marl-geo/route/smoothing.hpp"

namespace marl::geo {
namespace {

/// One of the nine rasters that a folder may hold.
struct RasterFile {
    // Both the member name in route.json and the stem of the file name.
    std::string_view key;
    std::string name;
    std::string_view source;
    const GridArea* area = nullptr;  ///< Null when the route has no such raster.
    // A view of the route's own cells, so the route must outlive it.
    ByteView bytes;
};

// Lists all nine rasters in a fixed order whatever the route holds; a missing one has a null area
// and no bytes. The names therefore don't depend on the route, and `route_file_set` can take them
// from an empty one. For example, "terrain" and "f32" give "terrain.f32".
std::vector<RasterFile> raster_files(const DesignedRoute& route) {
    std::vector<RasterFile> files;
    const auto add = [&](std::string_view key, std::string_view extension, std::string_view source,
                         const auto* raster) {
        // On a generated terrain every raster takes the invented label, even where a layer name
        // was passed.
        files.push_back({key, marl::format("{}.{}", key, extension),
                         route.terrain_source == invented_world_source ? invented_world_source : source,
                         raster ? &raster->area : nullptr, raster ? raw_bytes(raster->cells) : ByteView()});
    };
    // Makes a null pointer of an empty optional. The terrain is no optional and goes in by
    // address, so it is the one raster that is always present.
    const auto present = [](const auto& raster) { return raster ? &*raster : nullptr; };
    const RouteRasters& rasters = route.rasters;
    add("terrain", "f32", route.terrain_source, &rasters.terrain);
    add("vegetation", "f32", canopy_layer, present(rasters.vegetation));
    add("forest", "u8", forest_layer, present(rasters.forest));
    add("ortho", "rgb", ortho_layer, present(rasters.ortho));
    add("far_terrain", "f32", route.terrain_source, present(rasters.far_terrain));
    add("far_ortho", "rgb", ortho_layer, present(rasters.far_ortho));
    add("far_forest", "u8", forest_layer, present(rasters.far_forest));
    add("horizon_terrain", "f32", route.terrain_source, present(rasters.horizon_terrain));
    add("horizon_ortho", "rgb", ortho_layer, present(rasters.horizon_ortho));
    return files;
}

/// To the millimetre; adding zero turns −0.0 into 0.0.
double metres(double value) { return rounded(value, 1e3) + 0.0; }

Json point_json(Vec3 point) { return Json::array({metres(point.x), metres(point.y), metres(point.z)}); }

// Four decimals, as a bank is a fraction: 0.06254 becomes 0.0625.
Json bank_json(std::span<const double> bank) {
    return Json::array_of(bank, [](double value) { return rounded(value, 1e4); });
}

Json span_json(const Span& span) {
    return Json::object({{"kind", structure_name(span.kind)}, {"from", span.from}, {"to", span.to}});
}

Json arm_json(const Arm& arm) {
    return Json::object({{"kind", arm_kind_name(arm.kind)},
                         {"at", arm.at},
                         {"back", arm.back},
                         {"continues", arm.continues ? Json(arm_kind_name(*arm.continues)) : Json()},
                         {"osm_way", arm.osm_way},
                         {"highway", arm.highway},
                         {"name", arm.name},
                         {"width", metres(arm.width)},
                         {"surface", arm.surface},
                         {"center", Json::array_of(arm.center, point_json)},
                         {"bank", bank_json(arm.bank)}});
}

Json profile_json(const ProfileStats& profile, double step_m) {
    // Scaled to thousandths per metre before rounding, to match `ypp_unit`: 0.0012346 per metre
    // becomes 1.235. Rounding first would leave 0.001, and so 1.
    const auto thousandths = [](double per_m) { return rounded(per_m * 1e3, 1e3); };
    return Json::object({{"source", profile.source},
                         {"lambda", rounded(profile.lambda, 1e4)},
                         {"cut_m", rounded(cut_for_lambda(profile.lambda, step_m), 1e2)},
                         {"ypp_p50", thousandths(profile.ypp_p50)},
                         {"ypp_p95", thousandths(profile.ypp_p95)},
                         {"ypp_max", thousandths(profile.ypp_max)},
                         {"ypp_unit", "1e-3/m"},
                         {"ypp_h", 2.0}});
}

Json raster_json(const RasterFile& file) {
    // A missing raster becomes JSON null, so its key still stands in route.json;
    // `open_route_raster` reads null as no raster.
    if (!file.area) return nullptr;
    Json entry = Json::object({{"file", file.name},
                               {"source", file.source},
                               {"x0", metres(file.area->x0)},
                               {"y0", metres(file.area->y0)},
                               {"step", file.area->step},
                               {"nx", file.area->nx},
                               {"ny", file.area->ny}});
    if (file.key == "forest") entry.set("classes", Json::array_of(forest_class_names));
    return entry;
}

/// One point a line.
std::string center_text(std::span<const Vec3> center) {
    // The first point is told by its address and gets no comma before it. Without points the text
    // is a bracket pair around a line break, still a valid empty array.
    std::string text = "[";
    for (const Vec3& point : center)
        text += (&point == center.data() ? "\n    " : ",\n    ") + point_json(point).text();
    return text + "\n  ]";
}

/// The protocol's errors in the words of geodata: a file error stays one.
GeoError geo_error(const ReadError& error) {
    // Keeping the file error as such lets a caller tell it from a refusal, of which just the text
    // remains.
    if (const auto* io = error.as<ReadError::Io>()) return GeoError(*io);
    return GeoError(GeoError::Kind::Message, error.text());
}

/// What a route's switch does with its fingerprints. A road drawn from no plan leaves the relief's and takes the plan's
/// away; a planned one writes the plan's, and writes the relief's or takes it away.
struct Fingerprints {
    // The plan's file always takes part in the switch: empty here means that it is removed.
    std::optional<std::string> plan;
    // Matters when `relief` is empty: true removes the old file, false leaves it.
    bool relief_switches = false;
    std::optional<std::string> relief;
};

// A text is written whatever `switches` says. Without one, `switches` chooses between removing the
// file in the switch and not touching it.
IoResult<> write_or_remove(SetReplacement& replacement, std::string_view name, const std::optional<std::string>& text,
                           bool switches) {
    if (text) return replacement.write(name, *text);
    if (switches) replacement.remove(name);
    return {};
}

// Nothing takes its final name before `switch_set`, so a failed write returns early with the
// earlier route still in place. A new file must also be a member of `route_file_set`, the set that
// this replacement is begun on.
GeoResult<> write_route_set(const Folder& folder, const DesignedRoute& route, const Fingerprints& fingerprints) {
    auto replacement = begin_replacement(folder, route_file_set());
    if (!replacement) return std::unexpected(geo_error(replacement.error()));
    for (const RasterFile& file : raster_files(route)) {
        if (file.area) MARL_TRY(replacement->write(file.name, file.bytes));
    }
    MARL_TRY(write_or_remove(*replacement, relief_fingerprint_file, fingerprints.relief, fingerprints.relief_switches));
    // With the default `Fingerprints` this removes the plan's file, while the line above leaves
    // the relief's alone.
    MARL_TRY(write_or_remove(*replacement, plan_fingerprint_file, fingerprints.plan, true));
    MARL_TRY(replacement->write("route.json", route_json_text(route)));
    // The raster files of an earlier run whose rasters the route lacks stay: route.json names none of them.
    if (auto switched = std::move(*replacement).switch_set(SetReplacement::UnwrittenMembers::Keep); !switched) {
        return std::unexpected(geo_error(switched.error()));
    }
    return {};
}

// Creates the folder before opening it, then keeps it open as `held` until the set has switched.
GeoResult<> write_route_set(const Path& folder, const DesignedRoute& route, const Fingerprints& fingerprints) {
    MARL_TRY(create_folders(folder));
    MARL_TRY(const Folder held, in_writing_to(folder, Folder::open(folder)));
    return write_route_set(held, route, fingerprints);
}

// The relief switches even when the record has none, or the fingerprint of an earlier road would
// stay beside a road laid on no edits.
Fingerprints planned(const PlanRecord& record) {
    return {.plan = record.plan, .relief_switches = true, .relief = record.relief};
}

}  // namespace

// The order of the members is the order in which they move: nine rasters, two fingerprints, then
// route.json. Were route.json moved earlier, it could name rasters that are not yet in place.
FileSet route_file_set() {
    FileSet set{"route", {}, {"route.json"}};
    // The rasters move first; route.json, which makes the folder a route, last.
    for (const RasterFile& file : raster_files(DesignedRoute{})) set.members.push_back({file.name, file.name + ".tmp"});
    for (const std::string_view fingerprint : {relief_fingerprint_file, plan_fingerprint_file})
        set.members.push_back({std::string(fingerprint), std::string(fingerprint) + ".tmp"});
    set.members.push_back({"route.json", "route.json.tmp"});
    return set;
}

// Taken from the set itself, so that a member added there appears here too, such as
// "terrain.f32.tmp".
std::vector<std::string> route_temporary_names() {
    std::vector<std::string> names;
    for (const SetMember& member : route_file_set().members) names.push_back(member.temporary);
    return names;
}

GeoResult<> write_route_folder(const Path& folder, const DesignedRoute& route) {
    return write_route_set(folder, route, {});
}

GeoResult<> write_route_folder(const Folder& folder, const DesignedRoute& route) {
    return write_route_set(folder, route, {});
}

GeoResult<> write_planned_route_folder(const Path& folder, const DesignedRoute& route, const PlanRecord& record) {
    return write_route_set(folder, route, planned(record));
}

GeoResult<> write_planned_route_folder(const Folder& folder, const DesignedRoute& route, const PlanRecord& record) {
    return write_route_set(folder, route, planned(record));
}

// Padded with zeros to a fixed width: a hash of 0x1f gives "000000000000001f".
std::string plan_fingerprint(std::string_view plan_bytes) { return format("{:016x}", fnv1a(plan_bytes)); }

// Lays out the top level by hand, one member a line in the order of the calls, and gives the
// centre line one point a line. Each value is still serialised by `Json`, which takes care of
// escaping.
std::string route_json_text(const DesignedRoute& route) {
    std::vector<std::string> members;
    const auto add = [&](std::string_view key, const Json& value) {
        // The key goes between the quotes unescaped, so it must hold no quote, backslash or
        // control character.
        members.push_back(marl::format("  \"{}\": {}", key, value.text()));
    };
    add("format", "brix-route/1");
    add("name", route.name);
    add("attribution", Json::array_of(route.attribution));
    // Seven decimals of a degree are about a centimetre of latitude.
    add("origin", Json::object({{"lat", rounded(route.origin.lat, 1e7)}, {"lon", rounded(route.origin.lon, 1e7)}}));
    add("osm_ways", Json::array_of(route.osm_ways));
    // Finer than a millimetre because the step adds up along the road: an error of 0.0005 m would
    // shift station 10,000 by 5 m, one of 0.0000005 m by 5 mm.
    add("step", rounded(route.step, 1e6));
    add("length", metres(route.length));
    members.push_back("  \"center\": " + center_text(route.center));
    add("width", Json::array_of(route.width, metres));
    add("bank", bank_json(route.bank));
    add("surface", Json::array_of(route.surface));
    add("structures", Json::array_of(route.structures, span_json));
    add("arms", Json::array_of(route.arms, arm_json));
    // Takes the step before rounding, as `cut_m` is computed from it and from lambda.
    add("profile", profile_json(route.profile, route.step));
    for (const RasterFile& file : raster_files(route)) add(file.key, raster_json(file));
    return "{\n" + join(members, ",\n") + "\n}\n";
}

}  // namespace marl::geo
