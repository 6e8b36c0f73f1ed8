/*
 * Saves a route as a folder: one JSON document for the road and its arms, and a raw file for each
 * raster that the route has. The document is built in memory and gains a raster's entry once that
 * raster's file is written. It goes to disk last, so a failure on the way leaves no new route.json
 * that names a file not yet there.
 */
#include "marl-base/file.hpp"
#include "marl-base/json.hpp"
#include "standin/route/routes.hpp"

namespace standin {
namespace {

Json points_json(const std::vector<Vec3>& points) {
    return Json::array_of(points, [](Vec3 point) { return Json::array({point.x, point.y, point.z}); });
}

// Whatever is neither Avant nor Apres comes out as "embranchement", so a new kind needs a case of
// its own here.
Json kind_json(stage::ArmKind kind) {
    if (kind == stage::ArmKind::Avant) return "avant";
    return kind == stage::ArmKind::Apres ? "apres" : "embranchement";
}

Json arm_json(const stage::Arm& arm) {
    return Json::object({{"kind", kind_json(arm.kind)},
                         {"at", arm.at},
                         {"back", arm.back},
                         {"center", points_json(arm.center)},
                         {"bank", Json::array_of(arm.bank)},
                         {"width", arm.width},
                         {"surface", arm.surface},
                         {"continues", arm.continues ? kind_json(*arm.continues) : Json()}});
}

// An absent raster counts as success and leaves neither key nor file. For "terrain" the cells go
// to terrain.raw and the placement goes under the key "terrain". The entry gives no cell type or
// number of bytes per cell, so a reader has to know these from the key.
template <class Cell>
Result<> add_raster(Json& document, const Path& folder, std::string_view key, const std::optional<Grid<Cell>>& grid) {
    if (!grid) return {};
    const std::string file = format("{}.raw", key);
    // Returns on failure, before the document can mention the file.
    MARL_TRY(replace_file(folder / to_path(file), raw_bytes(grid->cells)));
    document.set(key, Json::object({{"file", file},
                                    {"x0", grid->x0},
                                    {"y0", grid->y0},
                                    {"step", grid->step},
                                    {"nx", grid->nx},
                                    {"ny", grid->ny}}));
    return {};
}

}  // namespace

Result<> write_route(const stage::Route& route, const Path& folder) {
    // The length is nominal, counted from the points and not measured: 251 points at a step of 2
    // give 500. The size is cast before 1 is taken off, since an unsigned 0 would wrap round to a
    // huge number.
    Json document = Json::object({{"format", "brix-route/1"},
                                  {"name", route.name},
                                  {"attribution", Json::array_of(route.attribution)},
                                  {"step", route.step},
                                  {"length", route.step * (static_cast<double>(route.center.size()) - 1)},
                                  {"center", points_json(route.center)},
                                  {"width", Json::array_of(route.width)},
                                  {"bank", Json::array_of(route.bank)},
                                  {"surface", Json::array_of(route.surface)},
                                  {"arms", Json::array_of(route.arms, arm_json)}});
    // A route without an origin gets no such key at all.
    if (route.origin) document.set("origin", Json::object({{"lat", route.origin->lat}, {"lon", route.origin->lon}}));

    // Must come before the rasters, which are written straight into this folder.
    MARL_TRY(create_folders(folder));
    MARL_TRY(add_raster(document, folder, "terrain", route.terrain));
    MARL_TRY(add_raster(document, folder, "vegetation", route.vegetation));
    MARL_TRY(add_raster(document, folder, "forest", route.forest));
    MARL_TRY(add_raster(document, folder, "ortho", route.ortho));
    MARL_TRY(add_raster(document, folder, "far_terrain", route.far_terrain));
    MARL_TRY(add_raster(document, folder, "far_ortho", route.far_ortho));
    MARL_TRY(add_raster(document, folder, "far_forest", route.far_forest));
    MARL_TRY(add_raster(document, folder, "horizon_terrain", route.horizon_terrain));
    MARL_TRY(add_raster(document, folder, "horizon_ortho", route.horizon_ortho));
    MARL_TRY(replace_file(folder / "route.json", document.text()));
    return {};
}

}  // namespace standin
