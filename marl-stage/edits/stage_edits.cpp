/*
 * Applies the user's edits to the route's rasters, then turns the markers they placed into
 * distances along the road's centre line. The rasters are handed over as views, so the route
 * itself changes.
 */
#include "marl-stage/edits/stage_edits.hpp"

#include "marl-stage/level/polyline.hpp"

namespace marl::stage {

Result<StageEdits> apply_route_edits(Route& route, std::span<const retouche::Retouche> edits) {
    using retouche::RepereKind;
    using retouche::view_of;
    if (!route.origin) return invalid("retouches", "route sans origine (latitude, longitude de A)");
    StageEdits applied{.outcome = retouche::apply_retouches(
                           edits, {route.origin->lat, route.origin->lon},
                           {view_of(route.terrain), view_of(route.vegetation), view_of(route.forest)})};

    // A marker that the edits did not place stays empty.
    const auto along_the_road = [&](RepereKind kind) -> std::optional<double> {
        const auto& point = applied.outcome.markers[std::to_underlying(kind)];
        if (!point) return std::nullopt;
        return project_on_polyline(route.center, {point->x, point->y, 0}).distance;
    };
    // The order must follow the fields of WantedMarkers: all four values have the same type, so a
    // swap would still compile.
    applied.wanted = {along_the_road(RepereKind::Controle), along_the_road(RepereKind::Depart),
                      along_the_road(RepereKind::Arrivee), along_the_road(RepereKind::Stop)};
    return applied;
}

}  // namespace marl::stage
