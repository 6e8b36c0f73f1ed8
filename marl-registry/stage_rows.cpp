/*
 * Adds to the open tables the linked rows of each stage: place, level, track and variant. Rows
 * start as copies of existing ones, then get their own names, links and figures; a link is a
 * handle of table and row name, so it can be written before its row exists. `build_stage_rows`
 * takes the stages in list order and settles the surfaces of their places at the end, while
 * `add_test_stage_rows` attaches a track and its variants to a place that is already there. Edits
 * made before a failure stay in the tables.
 */
#include "marl-registry/stage_rows.hpp"

#include <algorithm>

#include "marl-registry/variant_row.hpp"
#include "marl-stage/packages/imports.hpp"

namespace marl::registry {
namespace {

using uasset::invariant_text_value;

constexpr std::string_view place_credit =
    "Spéciales construites avec Stagewright. Routes © les contributeurs d'OpenStreetMap ; relief et photos © IGN.";
constexpr RowKey place_logo{"TracksLocationsLogos", "TEST_MARL"};
constexpr RowKey place_country{"Countries", "France"};

constexpr std::string_view borrowed_track_fields[] = {"TrackImage", "LobbyTrackImage", "WeatherTypesDistribution",
                                                      "OptimalAirTemperature"};

// What a stage weighs in the choice of its place's surface.
constexpr double unknown_length_km = 1;
// A very short stage still counts: 0.02 km weighs as 0.1.
constexpr double min_weight_km = 0.1;

/// The place of the model of its first stage that has a start point.
Result<std::string> place_template(const RegistryTables& tables, std::span<const StageEntry> stages,
                                   const StagePlace& place, const RegionalModel& fallback) {
    for (const StageEntry& stage : stages) {
        // Places are compared by key and name together. A stage without a start point would give
        // the host's place, so it is passed over.
        if (stage.lieu != place || !stage.menu || !stage.menu->depart) continue;
        MARL_TRY(const auto model, choose_regional_model(tables, stage.menu));
        return model.location;
    }
    return fallback.location;
}

/// A row that a mod or an earlier stage made is kept as it is.
Result<> ensure_place_row(RegistryTables& tables, std::span<const StageEntry> stages, const StagePlace& place,
                          const RegionalModel& model) {
    MARL_TRY(const auto* places, find_table(tables, places_table));
    // Tested first, because the search below also finds the game's rows and would accept them.
    if (find_game_row(*places, place.cle)) return invalid("registre", "{} est un lieu du jeu", place.cle);
    if (find_row(*places, place.cle)) return {};

    const RowKey row{places_table, place.cle};
    MARL_TRY(const auto template_row, place_template(tables, stages, place, model));
    MARL_TRY(copy_table_row(tables, row, template_row));
    // `Tracks` is emptied so that the template's own tracks do not show under the new place, and
    // so that `list_in_place` recognises the first stage.
    return set_table_fields(tables, row,
                            {{"Name", invariant_text_value(place.nom)},
                             {"HistoryAndTrivia", invariant_text_value(place_credit)},
                             {"Logo", place_logo.handle()},
                             {"Country", place_country.handle()},
                             {"Tracks", Json::array()}});
}

Result<> add_level_row(RegistryTables& tables, std::string_view id, std::string_view level_path) {
    MARL_TRY(const auto* levels, find_table(tables, levels_table));
    if (levels->table.rows.empty()) return invalid("registre", "DT_Levels vide");
    // The first row merely supplies the fields other than `Value`, which is pointed at the stage's
    // level.
    const std::string first_row = levels->table.rows.front().name;
    MARL_TRY(copy_table_row(tables, {levels_table, id}, first_row));
    return set_table_field(tables, {levels_table, id}, "Value", stage::principal_object_path(level_path));
}

/// The first stage of a place is the one that the menus offer.
Result<> list_in_place(RegistryTables& tables, const StageEntry& stage) {
    const RowKey place{places_table, stage.lieu.cle};
    MARL_TRY(auto listed, get_table_field(tables, place, "Tracks"));
    Json tracks = std::move(listed).value_or(Json());
    // An empty list marks the first stage; a place that a mod or an earlier stage filled keeps its
    // default. The handle is written before `build_stage_rows` calls `add_variant_row`.
    if (tracks.items().empty()) {
        MARL_TRY(
            set_table_field(tables, place, "DefaultVariant", RowKey{variants_table, variant_name(stage)}.handle()));
    }
    tracks.push(RowKey{tracks_table, stage.id}.handle());
    return set_table_field(tables, place, "Tracks", tracks);
}

/// The track's level is the row of the same name.
Result<> copy_track_row(RegistryTables& tables, RowKey track, std::string_view template_row, std::string_view name,
                        std::string_view place, const Json& variants) {
    MARL_TRY(copy_table_row(tables, track, template_row));
    return set_table_fields(tables, track,
                            {{"Name", invariant_text_value(name)},
                             {"Asset", RowKey{levels_table, track.row}.handle()},
                             {"Location", RowKey{places_table, place}.handle()},
                             {"Variants", variants}});
}

Result<> add_track_row(RegistryTables& tables, const StageEntry& stage, const RegionalModel& model) {
    const RowKey track{tracks_table, stage.id};
    const Json variants = Json::array({RowKey{variants_table, variant_name(stage)}.handle()});
    // The copy is made from the host track whatever the model, which lends just the listed fields.
    // One that the model leaves to its default keeps the host's value.
    MARL_TRY(copy_track_row(tables, track, host_track, stage.nom, stage.lieu.cle, variants));
    MARL_TRY(set_table_field(tables, track, "Map", placeholder_map.handle()));
    return borrow_fields(tables, track, model.track, borrowed_track_fields);
}

bool is_mostly_tarmac(std::span<const StageEntry> stages, const StagePlace& place) {
    double total_km = 0;
    double tarmac_km = 0;
    for (const StageEntry& stage : stages) {
        if (stage.lieu != place) continue;
        // `stage.km` is not consulted: without a menu the weight is 1 km, and it falls on the
        // gravel side.
        const double km = stage.menu ? std::max(stage.menu->km, min_weight_km) : unknown_length_km;
        total_km += km;
        if (is_tarmac(stage.menu)) tarmac_km += km;
    }
    // A tie goes to tarmac. With 3 km of tarmac and two stages without a menu, 2 * 3 >= 5 holds;
    // with 3 km of tarmac and 4 km of gravel, 6 >= 7 does not.
    return 2 * tarmac_km >= total_km;
}

Result<> set_place_surfaces(RegistryTables& tables, std::span<const StageEntry> stages) {
    for (auto stage = stages.begin(); stage != stages.end(); ++stage) {
        const StagePlace& place = stage->lieu;
        // The search gives the first stage of the place, so later ones are skipped and each place
        // is written once.
        if (std::ranges::find(stages, place, &StageEntry::lieu) != stage) continue;
        const RowKey surface = surface_row(is_mostly_tarmac(stages, place));
        // The place gets a single surface with the full share, even where its stages are mixed.
        const Json share = Json::object({{"SurfaceType", surface.handle()}, {"Percentage", 1.0}});
        MARL_TRY(set_table_field(tables, {places_table, place.cle}, "SurfaceTypesData", Json::array({share})));
    }
    return {};
}

Json variant_handles(std::span<const TestVariant> variants) {
    return Json::array_of(variants, [](const TestVariant& one) { return RowKey{variants_table, one.id}.handle(); });
}

Result<> add_test_variant_row(RegistryTables& tables, const TestVariant& variant, RowKey track) {
    const RowKey row{variants_table, variant.id};
    MARL_TRY(copy_table_row(tables, row, variant.template_row));
    MARL_TRY(set_table_fields(tables, row,
                              {{"Name", invariant_text_value(variant.name)},
                               {"StageName", invariant_text_value(variant.stage_name)},
                               {"Track", track.handle()}}));
    // Without a length, the template's stays.
    if (variant.km) return set_table_field(tables, row, "Length", double{*variant.km});
    return {};
}

}  // namespace

Result<std::vector<AddedStage>> build_stage_rows(RegistryTables& tables, std::span<const StageEntry> stages) {
    std::vector<AddedStage> added;
    for (const StageEntry& stage : stages) {
        MARL_TRY(auto model, choose_regional_model(tables, stage.menu));
        // The place comes before `list_in_place`, which writes to its row. The model is moved out
        // last because the track and variant rows still read it.
        MARL_TRY(ensure_place_row(tables, stages, stage.lieu, model));
        MARL_TRY(add_level_row(tables, stage.id, stage.level_path));
        MARL_TRY(list_in_place(tables, stage));
        MARL_TRY(add_track_row(tables, stage, model));
        MARL_TRY(add_variant_row(tables, stage, model));
        added.push_back({stage.id, std::move(model)});
    }
    MARL_TRY(set_place_surfaces(tables, stages));
    return added;
}

Result<> add_test_stage_rows(RegistryTables& tables, const TestStage& stage) {
    MARL_TRY(add_level_row(tables, stage.id, stage.level_path));

    // No place is created here: its row must exist, and its default variant is left alone.
    const RowKey place{places_table, stage.location};
    const RowKey track{tracks_table, stage.id};
    MARL_TRY(const auto listed, get_table_field(tables, place, "Tracks"));
    // A row without the field starts an empty list, but a value of another type is refused rather
    // than overwritten.
    Json tracks = listed.value_or(Json::array());
    if (!tracks.is_array()) return invalid("registre", "Tracks de {} : {}", stage.location, tracks.text());
    tracks.push(track.handle());
    MARL_TRY(set_table_field(tables, place, "Tracks", tracks));

    const Json variants = variant_handles(stage.variants);
    MARL_TRY(copy_track_row(tables, track, stage.track_template, stage.name, stage.location, variants));
    for (const TestVariant& variant : stage.variants) MARL_TRY(add_test_variant_row(tables, variant, track));
    return {};
}

}  // namespace marl::registry
