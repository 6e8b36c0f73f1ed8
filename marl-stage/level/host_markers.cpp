/*
 * Reads the centre line of the host's road and finds where the race markers lie along it, in game
 * centimetres. `read_host_spline` comes first, as its points are what `locate_host_markers`
 * projects each marker on. Several sector triggers are reduced to the first and last distance,
 * while the start and end markers are looked up one by one. A missing marker, or one without a
 * position, is an error, so `HostMarkers` comes back complete or not at all.
 */
#include "marl-stage/level/host_markers.hpp"

#include "marl-base/math.hpp"
#include "marl-stage/level/polyline.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;

/// None for a component without a position.
Result<std::optional<double>> distance_along(const Asset& cell, const Schema& schema, size_t component,
                                             const HostSpline& spline) {
    MARL_TRY(const auto props, cell.read_properties(schema, component));
    const auto location = uasset::vector_from_json(props.properties["RelativeLocation"]);
    if (!location) return std::nullopt;
    // The marker need not lie on the road: its place is that of its projection on the line through
    // the spline's points.
    return project_on_polyline(spline.points, *location).distance;
}

// Takes the first export that matches the pattern. An absent component and one without a position
// get different messages.
Result<double> find_host_marker(const Asset& cell, const Schema& schema, const HostSpline& spline,
                                const ExportPattern& marker) {
    const auto component = first_export(cell, marker);
    if (!component) return invalid("cellule de jeu", "{}{} absent", marker.contains, marker.ends_with);
    MARL_TRY(const auto distance, distance_along(cell, schema, *component, spline));
    if (!distance) return invalid("cellule de jeu", "{}{} sans position", marker.contains, marker.ends_with);
    return *distance;
}

}  // namespace

Result<HostSpline> read_host_spline(const Asset& cell, const Schema& schema, std::string_view what) {
    MARL_TRY(const size_t component, cell.find_export(".CenterSpline"));
    MARL_TRY(const auto props, cell.read_properties(schema, component, spline_blob_threshold));
    const Json* curves = props.properties.find("SplineCurves");
    if (!curves) return invalid(what, "CenterSpline sans SplineCurves");

    const auto table = (*curves)["ReparamTable"]["Points"].items();
    // The last row of the table holds the length of the whole curve: rows at 0, 2,500 and 5,200
    // give 5,200. An empty table and a last row without a number end in the same error.
    const auto length = table.empty() ? std::nullopt : table.back()["InVal"].as_f64();
    if (!length) return invalid(what, "table de reparamétrage vide");

    HostSpline spline{.length = *length};
    for (const Json& point : (*curves)["Position"]["Points"].items()) {
        // A point without a readable position is passed over, so the check below counts the points
        // kept, not those listed. Two are needed to have a segment to project on.
        if (const auto position = uasset::vector_from_json(point["OutVal"])) spline.points.push_back(*position);
    }
    if (spline.points.size() < 2) return invalid(what, "spline centrale de l'hôte vide");
    return spline;
}

Result<HostMarkers> locate_host_markers(const Asset& cell, const Schema& schema, const HostSpline& spline) {
    // The infinities give way to the first sector measured, so the order of the exports does not
    // matter: 9,000, 3,000 and 6,000 give 3,000 and 9,000. The check for an empty list keeps them
    // out of the result. A single sector makes both ends equal, which `MarkerMap::map_between`
    // allows for.
    HostMarkers markers{.host_length = spline.length, .first_sector = infinity, .last_sector = -infinity};
    const auto sectors = all_exports(cell, sector_marker);
    if (sectors.empty()) return invalid("repères", "secteurs absents");
    for (const size_t sector : sectors) {
        MARL_TRY(const auto distance, distance_along(cell, schema, sector, spline));
        if (!distance) return invalid("repères", "{} sans position", cell.export_paths[sector]);
        markers.first_sector = min_of(markers.first_sector, *distance);
        markers.last_sector = max_of(markers.last_sector, *distance);
    }

    MARL_TRY(markers.start_target, find_host_marker(cell, schema, spline, start_target_marker));
    MARL_TRY(markers.start_trigger, find_host_marker(cell, schema, spline, start_trigger_marker));
    MARL_TRY(markers.end_trigger, find_host_marker(cell, schema, spline, end_trigger_marker));
    // `default_layout` divides by the distance between these two triggers, so they must not
    // coincide.
    if (std::abs(markers.end_trigger - markers.start_trigger) <= same_place_cm) {
        return invalid("repères", "déclencheurs de départ et d'arrivée confondus");
    }
    return markers;
}

}  // namespace marl::stage
