/*
 * Builds the variant row of an added stage by layers. The row starts as a copy of the host's, then
 * takes the stage's names, the regional fields of the chosen model, the stage's pictures and last
 * its menu figures. A later layer may overwrite an earlier one, so the order matters, and what no
 * layer touches keeps the host's value. The stage's track row must exist beforehand when there are
 * pictures. The first step that fails ends the work and its error is returned.
 */
#include "marl-registry/variant_row.hpp"

#include "marl-base/rounding.hpp"

namespace marl::registry {
namespace {

using uasset::invariant_text_value;

constexpr std::string_view textures_asset_path = "/Game/Data/Database/Main/TrackSelection/DT_TracksTextures";
constexpr RowKey default_degradation{"TireDegradationLevels", "Medium"};

// Taken from the regional model rather than the host, so that surface, tyres and images suit the
// region. ElevationMap is replaced again when the stage has its own picture.
constexpr std::string_view borrowed_fields[] = {
    "SurfaceTypes", "CarSetupDefaultSurfaceType", "TireCompounds", "DegradationLevel",
    "VariantImage", "LobbyVariantImage",          "ElevationMap",
};

// For example, 12.25 gives 12.3 and 3.14 gives 3.1.
double to_one_decimal(double value) { return rounded(value, 10); }

// The stage must have menu_images, which is dereferenced unchecked. The textures table is opened
// here, so a list without pictures leaves it alone.
Result<> add_picture_rows(RegistryTables& tables, const StageEntry& stage, RowKey variant) {
    MARL_TRY(open_table(tables, textures_asset_path));
    const auto add = [&](std::string_view suffix, const std::string& texture, RowKey shown_by,
                         std::string_view field) -> Result<> {
        const std::string name = stage.id + std::string(suffix);
        const RowKey picture{textures_table, name};
        // The placeholder's row serves as template, and only its Value is changed to point at the
        // new texture.
        MARL_TRY(copy_table_row(tables, picture, placeholder_map.row));
        MARL_TRY(set_table_field(tables, picture, "Value", texture));
        return set_table_field(tables, shown_by, field, picture.handle());
    };
    const auto& [map, variant_map, elevation] = *stage.menu_images;
    // This one is shown by the track row, the next two by the variant.
    MARL_TRY(add("Map", map, {tracks_table, stage.id}, "Map"));
    MARL_TRY(add("VariantMap", variant_map, variant, "MapSmall"));
    return add("Elevation", elevation, variant, "ElevationMap");
}

Json sector_list(std::span<const double> lengths, RowKey surface, const Json& degradation) {
    return Json::array_of(lengths, [&](double length) {
        return Json::object(
            {{"Length", to_one_decimal(length)}, {"SurfaceType", surface.handle()}, {"DegradationLevel", degradation}});
    });
}

Json start_location(const StageStart& start) {
    return Json::object({{"Latitude", round_to<int64_t>(start.lat * game_units_per_degree)},
                         {"Longitude", round_to<int64_t>(start.lon * game_units_per_degree)}});
}

Result<> set_menu_figures(RegistryTables& tables, RowKey variant, const StageMenu& menu, const RegionalModel& model) {
    // The model's level applies to all sectors; a model without one gives Medium.
    MARL_TRY(const auto degradation, get_table_field(tables, {variants_table, model.variant}, "DegradationLevel"));
    const auto [lowest, highest] = menu.altitude;
    MARL_TRY(set_table_fields(tables, variant,
                              {{"Length", to_one_decimal(menu.km)},
                               {"Elevation", Json::object({{"X", std::round(lowest)}, {"Y", std::round(highest)}})},
                               {"ElevationAtStart", menu.depart ? menu.depart->z : lowest},
                               {"AverageRoadWidness", to_one_decimal(menu.largeur)}}));
    // Without a start or without sectors, the row keeps those of the host.
    if (menu.depart) MARL_TRY(set_table_field(tables, variant, "StartLocation", start_location(*menu.depart)));
    if (menu.secteurs.empty()) return {};
    // The menu has one share of tarmac for the whole stage, so each sector gets the same surface
    // and differs only in length.
    const Json sectors =
        sector_list(menu.secteurs, surface_row(is_tarmac(menu)), degradation.value_or(default_degradation.handle()));
    return set_table_field(tables, variant, "Sectors", sectors);
}

}  // namespace

Result<> add_variant_row(RegistryTables& tables, const StageEntry& stage, const RegionalModel& model) {
    const std::string name = variant_name(stage);
    const RowKey variant{variants_table, name};
    MARL_TRY(copy_table_row(tables, variant, host_variant));
    MARL_TRY(set_table_fields(tables, variant,
                              {{"Name", invariant_text_value(stage.nom)},
                               {"StageName", invariant_text_value(stage.nom)},
                               {"Track", RowKey{tracks_table, stage.id}.handle()},
                               {"MapSmall", placeholder_map.handle()}}));
    // This must come before the pictures, or the model's ElevationMap would overwrite the stage's
    // own.
    MARL_TRY(borrow_fields(tables, variant, model.variant, borrowed_fields));
    if (stage.menu_images) MARL_TRY(add_picture_rows(tables, stage, variant));

    // The menu carries its own km, so the stage's km counts only when there is no menu.
    if (stage.menu) return set_menu_figures(tables, variant, *stage.menu, model);
    if (stage.km) return set_table_field(tables, variant, "Length", to_one_decimal(*stage.km));
    return {};
}

}  // namespace marl::registry
