/*
 * Edits the host level in three passes: components lose their visibility, HLOD actors are hidden,
 * and streaming cells get data layers that keep them unloaded. Each pass reads an export's
 * properties, changes one of them, writes them back and counts it in a shared summary. The first
 * two passes skip what they cannot read, while the third stops with an error. A failed write ends
 * the whole run, and the edits made before it are not undone, so `level` should then be discarded.
 */
#include "marl-stage/level/decor.hpp"

#include <algorithm>
#include <unordered_set>

#include "marl-stage/packages/exports.hpp"
#include "marl-stage/packages/host.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::Schema;

constexpr std::string_view scenery_classes[] = {
    "DecalComponent",
    "StaticMeshComponent",
    "InstancedStaticMeshComponent",
    "HierarchicalInstancedStaticMeshComponent",
    "SkeletalMeshComponent",
    "CrowdSkeletalMeshComponent",
    "ReplaceableFoliageISMC",
};

bool is_among(std::span<const std::string_view> names, std::string_view name) {
    return std::ranges::find(names, name) != names.end();
}

// Scenery whose properties cannot be read is left as it is: it may show, but the stage can still be driven.

Result<> switch_off_components(Asset& level, const Schema& schema, bool has_horizon, DecorSummary& summary) {
    // The sky actors are gathered in a loop of their own because a component may come before its
    // owner in the export list. The set holds views into `level.export_paths`, whose strings must
    // stay in place while it is in use.
    std::unordered_set<std::string_view> sky_actors;
    for (size_t i = 0; i < level.class_names.size(); ++i) {
        if (level.class_names[i].contains("DMSky")) sky_actors.insert(level.export_paths[i]);
    }

    for (size_t i = 0; i < level.class_names.size(); ++i) {
        if (!is_among(scenery_classes, level.class_names[i])) continue;
        auto component = level.read_properties(schema, i);
        // A component skipped here enters neither `kept` nor `components_off`, so the two need not
        // add up to all the scenery.
        if (!component) continue;
        const bool is_background =
            component->properties["StaticMesh"].as_string().value_or("").contains("/Backgrounds/");
        if (sky_actors.contains(owner_path(level.export_paths[i])) || (is_background && !has_horizon)) {
            ++summary.kept;
            continue;
        }
        component->properties.set("bVisible", false);
        MARL_TRY(level.write_properties(schema, i, *component));
        ++summary.components_off;
    }
    return {};
}

// The flag is set on the actor itself, unlike the first pass, which works component by component.
Result<> hide_hlods(Asset& level, const Schema& schema, DecorSummary& summary) {
    for (const size_t index : level.exports_of_class("WorldPartitionHLOD")) {
        auto actor = level.read_properties(schema, index);
        if (!actor) continue;
        actor->properties.set("bHidden", true);
        MARL_TRY(level.write_properties(schema, index, *actor));
        ++summary.hlod_hidden;
    }
    return {};
}

/// The layers that keep a cell from loading; none when `layers` already do.
std::optional<Json> unloaded_layers(const Json& layers) {
    // With a loaded layer L and another layer A, [L, A] becomes [A], [L] becomes the idle layer
    // alone, and [A] gives none. An empty list also gets the idle layer. An entry that is not a
    // string is left out, but does not by itself count as a change.
    Json::Array kept;
    bool changed = false;
    for (const Json& layer : layers.items()) {
        const auto name = layer.as_string();
        if (!name) continue;
        if (is_among(HOST_LEVEL.loaded_data_layers, *name)) {
            changed = true;
        } else {
            kept.push_back(layer);
        }
    }
    // A cell without any layer is always loaded.
    if (kept.empty()) return Json::array({HOST_LEVEL.idle_data_layer});
    return changed ? std::optional<Json>(std::move(kept)) : std::nullopt;
}

Result<> drop_cells(Asset& level, const Schema& schema, DecorSummary& summary) {
    for (const size_t index : level.exports_of_class("WorldPartitionRuntimeLevelStreamingCell")) {
        // The game cell is recognised by the end of its path and keeps its layers, so it still
        // loads with the race in it.
        if (level.export_paths[index].ends_with(HOST_LEVEL.game_cell)) continue;
        // A cell that cannot be read is an error here, since nothing would tell whether its layers
        // let it load.
        MARL_TRY(auto cell, level.read_properties(schema, index));
        auto layers = unloaded_layers(cell.properties["DataLayers"]["DataLayers"]);
        // No layers to write means the cell already stays out: it is neither rewritten nor counted
        // in `cells_dropped`.
        if (!layers) continue;
        cell.properties.entry("DataLayers").set("DataLayers", std::move(*layers));
        MARL_TRY(level.write_properties(schema, index, cell));
        ++summary.cells_dropped;
    }
    return {};
}

}  // namespace

Result<DecorSummary> hide_host_decor(Asset& level, const Schema& schema, bool has_horizon) {
    DecorSummary summary;
    MARL_TRY(switch_off_components(level, schema, has_horizon, summary));
    MARL_TRY(hide_hlods(level, schema, summary));
    MARL_TRY(drop_cells(level, schema, summary));
    return summary;
}

}  // namespace marl::stage
