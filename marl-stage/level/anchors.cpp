/*
 * Finds where the timing markers of a host game cell lie, and where they land on a road of another
 * length. The cell is opened, its spline read and the markers located on it, each step needing the
 * one before, and a failure ends the chain. Fitting works in centimetres; the anchors are
 * converted back to metres.
 */
#include "marl-stage/level/anchors.hpp"

#include "marl-base/number.hpp"
#include "marl-stage/corridor/placement.hpp"
#include "marl-stage/level/host_markers.hpp"

namespace marl::stage {

std::string to_string(const Anchors& anchors) {
    return format("Anchors {{ control: {}, start: {}, finish: {}, stop: {} }}", debug_text(anchors.control),
                  debug_text(anchors.start), debug_text(anchors.finish), debug_text(anchors.stop));
}

Result<MarkerMap> fit_markers(const uasset::GameIndex& game, uasset::Schema& schema, std::string_view cell_path,
                              double road_length_m, const WantedMarkers& wanted) {
    constexpr std::string_view what = "départ et arrivée";
    MARL_TRY(const auto cell, open_game_package(game, schema, cell_path));
    MARL_TRY(const auto spline, read_host_spline(cell, schema, what));
    MARL_TRY(const auto host, locate_host_markers(cell, schema, spline));

    const double length = road_length_m * cm_per_m;
    // Checked before fitting, so that a road too short for the room at both ends gets a message
    // with its length.
    if (length < MarkerMap::head_room + MarkerMap::tail_room) {
        return invalid(what, "route trop courte ({:.0f} m)", road_length_m);
    }
    return MarkerMap::fit(host, length, wanted);
}

// Control, start and finish are host positions carried through the map, while the stop is read
// straight from the fitted layout.
Anchors anchors_of(const MarkerMap& map) {
    return Anchors{
        .control = map.map_start(map.host.start_target) / cm_per_m,
        .start = map.map_between(map.host.first_sector) / cm_per_m,
        .finish = map.map_between(map.host.last_sector) / cm_per_m,
        .stop = map.layout.stop / cm_per_m,
    };
}

// Returns the points alone; a caller that needs the refusal kept in the map has to use
// fit_markers.
Result<Anchors> compute_anchors(const uasset::GameIndex& game, uasset::Schema& schema, std::string_view cell_path,
                                double road_length_m, const WantedMarkers& wanted) {
    MARL_TRY(const MarkerMap map, fit_markers(game, schema, cell_path, road_length_m, wanted));
    return anchors_of(map);
}

// Takes the same steps as fit_markers but needs no road length, so it also serves to find the
// shortest road allowed.
Result<HostMarkers> read_host_markers(const uasset::GameIndex& game, uasset::Schema& schema,
                                      std::string_view cell_path) {
    MARL_TRY(const auto cell, open_game_package(game, schema, cell_path));
    MARL_TRY(const auto spline, read_host_spline(cell, schema, "cellule de jeu"));
    return locate_host_markers(cell, schema, spline);
}

Result<double> shortest_timed_road(const uasset::GameIndex& game, uasset::Schema& schema, std::string_view cell_path) {
    MARL_TRY(const auto host, read_host_markers(game, schema, cell_path));
    return shortest_timed_road_m(host);
}

}  // namespace marl::stage
