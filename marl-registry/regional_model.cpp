/*
 * Picks the game's own variant, track and place on which a new stage is modelled. The stage's
 * share of tarmac gives a surface; among the game's forward variants on that surface, the one
 * nearest the stage's start wins, and the host variant steps in when none qualifies. The chosen
 * variant's `Track` then leads to a track row, and that row's `Location` to the place. The tables
 * are read, not changed.
 */
#include "marl-registry/regional_model.hpp"

#include "marl-base/math.hpp"

namespace marl::registry {
namespace {

constexpr double min_tarmac_share = 0.5;

/// In square degrees of latitude; none when the variant does not say where it starts.
std::optional<double> squared_distance(const Json& variant, const StageStart& start) {
    const auto latitude = variant["StartLocation"]["Latitude"].as_f64();
    const auto longitude = variant["StartLocation"]["Longitude"].as_f64();
    if (!latitude || !longitude) return std::nullopt;
    const double lat = *latitude / game_units_per_degree;
    const double lon = *longitude / game_units_per_degree;
    // A degree of longitude shrinks with the cosine of the latitude, taken midway between the two
    // points: at 60 degrees, a gap of 2 in longitude counts as 1. The root is left out since the
    // distances are merely compared.
    return square((lon - start.lon) * std::cos(to_radians((start.lat + lat) / 2))) + square(lat - start.lat);
}

std::optional<std::string_view> nearest_variant(const DataTableDoc& variants, const std::optional<StageMenu>& menu) {
    if (!menu || !menu->depart) return std::nullopt;
    const std::string_view surface = surface_row(is_tarmac(menu)).row;
    std::optional<std::string_view> nearest;
    double least = infinity;
    for (const auto& [name, fields] : variants.game_rows) {
        // A variant listing several surfaces is judged by its first.
        if (!name.ends_with(forward_suffix) || fields["SurfaceTypes"][0]["key"]["Row"].as_string() != surface) continue;
        // Strictly less, so the earlier row wins a tie.
        if (const auto distance = squared_distance(fields, *menu->depart); distance && *distance < least) {
            least = *distance;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace

bool is_tarmac(const std::optional<StageMenu>& menu) { return menu && menu->asphalte >= min_tarmac_share; }

RowKey surface_row(bool tarmac) { return {"SurfaceTypes", tarmac ? "Tarmac" : "Gravel"}; }

Result<RegionalModel> choose_regional_model(const RegistryTables& tables, const std::optional<StageMenu>& menu) {
    MARL_TRY(const auto* variants, find_table(tables, variants_table));
    const std::string_view variant = nearest_variant(*variants, menu).value_or(host_variant);
    const Json* fields = find_game_row(*variants, variant);
    if (!fields) return invalid("registre", "{} absente", variant);

    const auto track = (*fields)["Track"]["Row"].as_string();
    if (!track) return invalid("registre", "{} sans spéciale", variant);
    MARL_TRY(const auto place_handle, get_table_field(tables, {tracks_table, *track}, "Location"));
    const auto place = place_handle ? (*place_handle)["Row"].as_string() : std::nullopt;
    if (!place) return invalid("registre", "{} sans lieu", *track);
    return RegionalModel{std::string(variant), std::string(*track), std::string(*place)};
}

}  // namespace marl::registry
