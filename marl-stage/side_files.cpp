/*
 * Turns a finished report into two JSON documents and puts them into a file-set replacement. Small
 * builders each make one object and round its figures, and the functions below them assemble the
 * documents. Nothing here switches the set: the caller does that once both writes have succeeded.
 */
#include "marl-stage/side_files.hpp"

#include "marl-base/rounding.hpp"
#include "marl-geo/data/frame.hpp"

namespace marl::stage {
namespace {

geo::LatLon to_lat_lon(Vec2 position, RouteOrigin origin) {
    return geo::LocalFrame::at({origin.lat, origin.lon}).to_lat_lon(position);
}

Json anchors_json(const Anchors& anchors) {
    return Json::object({{"controle", anchors.control},
                         {"depart", anchors.start},
                         {"arrivee", anchors.finish},
                         {"stop", anchors.stop}});
}

// Latitude comes first. The scale 1e7 keeps seven decimals, about a centimetre on the ground.
Json position_json(Vec2 position, RouteOrigin origin) {
    const auto [lat, lon] = to_lat_lon(position, origin);
    return Json::array({rounded(lat, 1e7), rounded(lon, 1e7)});
}

Json start_json(const StageStatistics& menu, RouteOrigin origin) {
    const auto [lat, lon] = to_lat_lon(menu.start, origin);
    return Json::object(
        {{"lat", rounded(lat, 1e6)}, {"lon", rounded(lon, 1e6)}, {"z", rounded(menu.start_height, 10)}});
}

// Both pairs go through the same builders, so a reader can compare like with like: the anchors in
// force with the defaults, and the objects after the edits with those before.
Json objects_json(const StageReport& report, const std::optional<RouteOrigin>& origin) {
    return Json::object({
        {"format", "brix-objets/1"},
        {"reperes", anchors_json(report.start_finish.anchors)},
        {"reperes_defaut", anchors_json(report.default_anchors)},
        {"base", stage_objects_json(report.base_objects, origin)},
        {"objets", stage_objects_json(report.objects, origin)},
    });
}

// Without an origin "depart" is still present, as null, and the other figures do not depend on it.
// "altitude" is the lowest height, then the highest.
Json menu_json(const StageStatistics& menu, const std::optional<RouteOrigin>& origin) {
    return Json::object({
        {"km", rounded(menu.length_km, 1000)},
        {"secteurs", Json::array_of(menu.sectors_km, [](double km) { return rounded(km, 1000); })},
        {"depart", origin ? start_json(menu, *origin) : Json()},
        {"altitude", Json::array({rounded(menu.lowest, 10), rounded(menu.highest, 10)})},
        {"largeur", rounded(menu.mean_width, 10)},
        {"asphalte", rounded(menu.paved_share, 100)},
    });
}

}  // namespace

Json stage_objects_json(std::span<const StageObject> objects, const std::optional<RouteOrigin>& origin) {
    // A missing origin empties only "pos"; the height and the angle are still written.
    return Json::array_of(objects, [&](const StageObject& object) {
        return Json::object({
            {"modele", object.kind},
            {"pos", origin ? position_json(object.position.xy(), *origin) : Json()},
            {"z", rounded(object.position.z, 100)},
            {"angle", rounded(object.yaw_deg, 10)},
        });
    });
}

// These names must stay the ones that `write_side_files` passes to the replacement.
std::vector<SetMember> side_file_members() {
    return {{"objets.json", "objets.json.tmp"}, {"menu.json", "menu.json.tmp"}};
}

IoResult<> write_side_files(SetReplacement& replacement, const StageReport& report,
                            const std::optional<RouteOrigin>& origin) {
    MARL_TRY(replacement.write("objets.json", objects_json(report, origin).pretty_text()));
    // A report without a menu is no error: the write is skipped and the function still succeeds.
    if (const auto menu = stage_menu(report, origin)) MARL_TRY(replacement.write("menu.json", menu->pretty_text()));
    return {};
}

std::optional<Json> stage_menu(const StageReport& report, const std::optional<RouteOrigin>& origin) {
    if (!report.menu) return std::nullopt;
    Json menu = menu_json(*report.menu, origin);
    // Only whether the images exist is recorded, not their paths.
    menu.set("images", report.images.has_value());
    return menu;
}

}  // namespace marl::stage
