#include "marl-stage/side_files.hpp"

#include "marl-geo/data/frame.hpp"

namespace marl::stage {
namespace {

double rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

geo::LatLon to_lat_lon(Vec2 position, RouteOrigin origin) {
    return geo::LocalFrame::at({origin.lat, origin.lon}).to_lat_lon(position);
}

Json anchors_json(const Anchors& anchors) {
    return Json::object({{"controle", anchors.control},
                         {"depart", anchors.start},
                         {"arrivee", anchors.finish},
                         {"stop", anchors.stop}});
}

Json position_json(Vec2 position, RouteOrigin origin) {
    const auto [lat, lon] = to_lat_lon(position, origin);
    return Json::array({rounded(lat, 7), rounded(lon, 7)});
}

Json stage_objects_json(std::span<const StageObject> objects, const std::optional<RouteOrigin>& origin) {
    return Json::array_of(objects, [&](const StageObject& object) {
        return Json::object({
            {"modele", object.kind},
            {"pos", origin ? position_json(object.position.xy(), *origin) : Json()},
            {"z", rounded(object.position.z, 2)},
            {"angle", rounded(object.yaw_deg, 1)},
        });
    });
}

Json start_json(const StageStatistics& menu, RouteOrigin origin) {
    const auto [lat, lon] = to_lat_lon(menu.start, origin);
    return Json::object({{"lat", rounded(lat, 6)}, {"lon", rounded(lon, 6)}, {"z", rounded(menu.start_height, 1)}});
}

}  // namespace

Json objects_json(const StageReport& report, const std::optional<RouteOrigin>& origin) {
    return Json::object({
        {"format", "brix-objets/1"},
        {"reperes", anchors_json(report.start_finish.anchors)},
        {"reperes_defaut", anchors_json(report.default_anchors)},
        {"base", stage_objects_json(report.base_objects, origin)},
        {"objets", stage_objects_json(report.objects, origin)},
    });
}

Json menu_json(const StageStatistics& menu, const std::optional<RouteOrigin>& origin) {
    return Json::object({
        {"km", rounded(menu.length_km, 3)},
        {"secteurs", Json::array_of(menu.sectors_km, [](double km) { return rounded(km, 3); })},
        {"depart", origin ? start_json(menu, *origin) : Json()},
        {"altitude", Json::array({rounded(menu.lowest, 1), rounded(menu.highest, 1)})},
        {"largeur", rounded(menu.mean_width, 1)},
        {"asphalte", rounded(menu.paved_share, 2)},
    });
}

}  // namespace marl::stage
