/*
 * Gathers the rasters around a road in three rings, from the near one out to the horizon, and
 * decides which failures matter. Without a grid or the near terrain the call fails; other fetches
 * that fail become a notice and an empty layer. Some layers depend on others: the near forest is
 * asked for only when canopy heights arrived, and the far forest and the horizon only when the far
 * ring is complete.
 */
#include "marl-geo/data/layers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

#include "marl-base/number.hpp"
#include "marl-geo/data/forest.hpp"
#include "marl-geo/data/ortho.hpp"

namespace marl::geo {
namespace {

constexpr float max_canopy_m = 60;  // Anything taller is a fault of the survey.
// The notice in fetch_canopy spells this height out as 5 m, so the two must change together.
constexpr float tree_height_m = 5;

std::string describe(const GridArea& area) {
    return marl::format("{} × {} au pas de {} m", area.nx, area.ny, plain_text(area.step));
}

// Sums all classes, Treeless included. The typed zero matters: std::accumulate adds in the type of
// its start value, and a plain 0 would sum in int.
uint64_t formation_total(const Forest& forest) {
    return std::accumulate(forest.formation_counts.begin(), forest.formation_counts.end(), uint64_t{0});
}

std::optional<HeightRaster> fetch_canopy(const GeoContext& context, const LocalFrame& frame, const GridArea& area) {
    auto canopy = fetch_elevation_wms(context, frame, canopy_layer, with_step(area, canopy_step_m));
    if (!canopy) {
        progress_line(context, marl::format("{} ; pas d'arbres réels", canopy.error()));
        return std::nullopt;
    }
    size_t faulty = 0;
    size_t trees = 0;
    for (float& height : canopy->cells) {
        // 75 becomes NaN, −0.3 becomes 0 and 12 stays. NaN fails the comparison with the tree
        // height, so a faulty cell is not counted as a tree.
        height = height > max_canopy_m ? std::numeric_limits<float>::quiet_NaN() : height > 0 ? height : 0;
        faulty += std::isnan(height) ? 1 : 0;
        trees += height >= tree_height_m ? 1 : 0;
    }
    // Gives up when a fifth of the cells or more are faulty, in whole numbers: of 1000 cells, 200
    // faulty ones are too many and 199 are not. An empty raster stops here too, which keeps the
    // percentage below from dividing by zero.
    if (5 * faulty >= canopy->cells.size()) {
        progress_line(context, "IGN : hauteur de végétation absente ici (pas d'arbres réels)");
        return std::nullopt;
    }
    progress_line(context, marl::format("IGN : végétation {} × {} au mètre, {:.0f} % au-dessus de 5 m", canopy->area.nx,
                                        canopy->area.ny,
                                        100 * static_cast<double>(trees) / static_cast<double>(canopy->cells.size())));
    return std::move(*canopy);
}

std::optional<ForestRaster> fetch_near_forest(const GeoContext& context, const LocalFrame& frame,
                                              const GridArea& area) {
    auto fetched = fetch_forest(context, frame, area);
    // The outer value is missing after an error, the inner one when the area has no formation.
    // Both end without a raster but with different notices.
    if (!fetched || !*fetched) {
        progress_line(context, fetched ? "IGN : BD Forêt vide ici (feuillus par défaut)"
                                       : marl::format("{} ; feuillus par défaut", fetched.error()));
        return std::nullopt;
    }
    Forest& forest = **fetched;
    const auto count = [&](ForestClass kind) { return forest.formation_counts[std::to_underlying(kind)]; };
    using enum ForestClass;
    // Larch, Conifer and Treeless are in the total but in none of the groups, so the groups may
    // add up to less than it.
    progress_line(context,
                  marl::format("IGN : BD Forêt, {} formations (feuillus {}, pins {}, sapins et épicéas {}, mixtes {})",
                               formation_total(forest), count(Broadleaf) + count(Poplar), count(Pine),
                               count(FirAndSpruce), count(MixedBroadleaf) + count(MixedConifer)));
    return std::move(forest.classes);
}

// Unlike the near forest, an area without formations passes without a notice; only a failure is
// reported.
std::optional<ForestRaster> fetch_far_forest(const GeoContext& context, const LocalFrame& frame, const GridArea& area) {
    auto fetched = fetch_forest(context, frame, area);
    if (!fetched) progress_line(context, marl::format("{} ; pas de lisières au loin", fetched.error()));
    if (!fetched || !*fetched) return std::nullopt;
    progress_line(context, marl::format("IGN : BD Forêt lointaine, {} formations", formation_total(**fetched)));
    return std::move((*fetched)->classes);
}

std::optional<PhotoRaster> fetch_near_photo(const GeoContext& context, const LocalFrame& frame, const GridArea& area) {
    // Same extent as the near terrain, but sampled every 0.5 m instead of every 2 m.
    auto photo = fetch_ortho(context, frame, with_step(area, near_ring.photo_step_m));
    if (!photo) {
        progress_line(context, marl::format("{} ; herbe à la couleur par défaut", photo.error()));
        return std::nullopt;
    }
    progress_line(context, marl::format("IGN : photo aérienne {}", describe(photo->area)));
    return std::move(*photo);
}

/// The terrain and the photo of a ring of scenery: both, or neither.
struct PhotoZone {
    std::optional<HeightRaster> terrain;
    std::optional<PhotoRaster> photo;
    ElevationSources sources;
};

// Only a grid that cannot be built is an error. When the terrain or the photo fails, the result is
// a success with both rasters empty, so callers must test `terrain`. The photo is asked for last,
// so no photo is fetched for a ring without terrain.
GeoResult<PhotoZone> fetch_photo_zone(const GeoContext& context, const LocalFrame& frame, std::span<const Vec2> points,
                                      const RingLayout& ring, std::string_view label) {
    // The sources are kept even when the ring is dropped, because fetch_ign_layers reports them
    // for what was fetched; they are empty when the terrain itself failed.
    const auto give_up = [&](std::string_view reason, ElevationSources sources) {
        progress_line(context, marl::format("{} ; pas de {}", reason, label));
        return PhotoZone{std::nullopt, std::nullopt, sources};
    };
    MARL_TRY(const GridArea area, grid_for_area(points, ring.margin_m, ring.terrain_step_m));
    auto terrain = fetch_elevation(context, frame, area);
    if (!terrain) return give_up(terrain.error().text(), {});
    progress_line(context, marl::format("IGN : {} {}", label, describe(area)));

    auto photo = fetch_ortho(context, frame, with_step(area, ring.photo_step_m));
    if (!photo) return give_up(photo.error(), terrain->sources);
    progress_line(context, marl::format("IGN : photo ({}) {}", label, describe(photo->area)));
    return PhotoZone{std::move(terrain->heights), std::move(*photo), terrain->sources};
}

}  // namespace

GeoResult<IgnLayers> fetch_ign_layers(const GeoContext& context, const LocalFrame& frame,
                                      std::span<const Vec2> points) {
    MARL_TRY(const GridArea area, grid_for_area(points, near_ring.margin_m, near_ring.terrain_step_m));
    progress_line(context, marl::format("IGN : terrain {}", describe(area)));
    MARL_TRY(Elevation terrain, fetch_elevation(context, frame, area));

    IgnLayers layers;
    RouteRasters& rasters = layers.rasters;
    layers.terrain_sources = terrain.sources;
    rasters.terrain = std::move(terrain.heights);
    rasters.vegetation = fetch_canopy(context, frame, area);
    // The forest only tells what kind of tree stands where. Without canopy heights there are no
    // real trees to apply it to, and the request is saved.
    if (rasters.vegetation) rasters.forest = fetch_near_forest(context, frame, area);
    rasters.ortho = fetch_near_photo(context, frame, area);

    MARL_TRY(PhotoZone far_zone, fetch_photo_zone(context, frame, points, far_ring, "relief lointain"));
    layers.far_sources = far_zone.sources;
    // Without the far ring the horizon is not fetched either; the near layers are returned as they
    // are.
    if (!far_zone.terrain) return layers;
    // Must come before the next line, which moves the far terrain away: the forest is fetched over
    // the area of that raster.
    rasters.far_forest = fetch_far_forest(context, frame, far_zone.terrain->area);
    rasters.far_terrain = std::move(far_zone.terrain);
    rasters.far_ortho = std::move(far_zone.photo);

    MARL_TRY(PhotoZone horizon, fetch_photo_zone(context, frame, points, horizon_ring, "horizon"));
    // Adds to the sources of the far ring instead of replacing them.
    layers.far_sources = layers.far_sources | horizon.sources;
    rasters.horizon_terrain = std::move(horizon.terrain);
    rasters.horizon_ortho = std::move(horizon.photo);
    return layers;
}

}  // namespace marl::geo
