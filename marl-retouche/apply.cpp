/*
 * Applies an edit list to a route and words the report on it. Terrain edits run first, then
 * vegetation edits on the canopy and forest rasters, and their figures are copied into the
 * outcome. The ground cover mask is built from the list alone. Edits that no raster can hold are
 * converted to the route's local frame and queued in list order for later use. The report combines
 * counts taken from the list with the figures of the outcome.
 */
#include "marl-retouche/apply.hpp"

#include <algorithm>
#include <utility>

#include "marl-base/result.hpp"
#include "marl-retouche/relief.hpp"
#include "marl-retouche/vegetation.hpp"

namespace marl::retouche {
namespace {

// Expects a visible edit, since it gets only the kind and cannot see whether the edit is hidden.
// There is one marker per kind, so a later one replaces an earlier one.
void hand_on(const RetoucheKind& kind, Geo origin, RetoucheOutcome& outcome) {
    const auto local = [&](Geo point) { return to_local(point, origin); };
    const auto tree = [&](TreeEdit edit) { outcome.tree_edits.push_back(std::move(edit)); };
    const auto object = [&](ObjectEdit edit) { outcome.object_edits.push_back(std::move(edit)); };
    // The generic handler at the end takes whatever kind has no handler of its own. A new kind
    // would thus compile and be ignored here until it is given one.
    std::visit(Overloaded{
                   [&](const ArbreAjoute& e) {
                       tree(TreeAdd{e.essence, local(e.pos), e.hauteur});
                   },
                   [&](const ArbreRetire& e) { tree(TreeRemove{local(e.pos)}); },
                   [&](const ArbreDeplace& e) {
                       tree(TreeMove{local(e.de), local(e.vers)});
                   },
                   [&](const ObjetAjoute& e) {
                       object(ObjectAdd{e.modele, local(e.pos), e.angle});
                   },
                   [&](const ObjetRetire& e) {
                       object(ObjectRemove{e.modele, local(e.pos)});
                   },
                   [&](const ObjetDeplace& e) {
                       object(ObjectMove{e.modele, local(e.de), local(e.vers), e.angle});
                   },
                   [&](const Repere& e) { outcome.markers[std::to_underlying(e.quoi)] = local(e.pos); },
                   [&](const Vide& e) {
                       // The polygon goes to both queues, because trees and objects are edited
                       // separately. Its place in each is kept, so something added after the
                       // clearing also comes after it in the queue.
                       const Clear clear{to_local(e.zone, origin)};
                       tree(clear);
                       object(clear);
                   },
                   [](const auto& /*already in the rasters*/) {},
               },
               kind);
}

template <class... Kinds>
void add_group(std::string& summary, std::string_view label, std::span<const Retouche> edits) {
    // An edit counts once if it is visible and of one of the kinds; a group with none is left out
    // of the text.
    const auto count =
        std::ranges::count_if(edits, [](const Retouche& edit) { return (... || visible_as<Kinds>(edit)); });
    if (count > 0) summary += format("{}{} {}", summary.empty() ? "" : ", ", label, count);
}

std::string summarise(std::span<const Retouche> edits) {
    std::string summary;
    add_group<Relief, ZonePlane>(summary, "relief", edits);
    add_group<Foret, ForetZone>(summary, "forêt", edits);
    add_group<Herbe>(summary, "herbe", edits);
    add_group<ArbreAjoute, ArbreRetire, ArbreDeplace>(summary, "arbres", edits);
    add_group<Vide>(summary, "zones vides", edits);
    add_group<Repere>(summary, "repères", edits);
    add_group<ObjetAjoute, ObjetRetire, ObjetDeplace>(summary, "objets", edits);
    if (summary.empty()) summary = "aucune";
    // Hidden edits are missing from the groups above and counted only here. Two visible reliefs
    // and one hidden edit give "relief 2 (1 masquées)", and a list with only that hidden edit
    // gives "aucune (1 masquées)".
    const auto hidden = std::ranges::count_if(edits, &Retouche::cachee);
    return hidden > 0 ? format("{} ({} masquées)", summary, hidden) : summary;
}

}  // namespace

RetoucheOutcome apply_retouches(std::span<const Retouche> edits, Geo origin, const EditedRasters& rasters) {
    RetoucheOutcome outcome;
    // A route without terrain skips the relief, and its changes and counts stay at zero.
    if (!rasters.terrain.values.empty()) {
        const ReliefResult relief = apply_relief(relief_shapes(edits, origin), rasters.terrain);
        outcome.lowest = relief.lowest;
        outcome.highest = relief.highest;
        outcome.shapes = relief.shapes;
        outcome.cells = relief.cells;
    }
    const VegetationCounts vegetation = apply_vegetation_edits(edits, origin, rasters.canopy, rasters.forest);
    outcome.crowns = vegetation.crowns;
    outcome.lowered = vegetation.lowered;
    outcome.classes = vegetation.classes;
    outcome.ground_cover = build_ground_cover_mask(edits, origin);
    for (const Retouche& edit : edits) {
        // Hidden edits are filtered here because hand_on does not do it.
        if (!edit.cachee) hand_on(edit.kind, origin, outcome);
    }
    return outcome;
}

// The number in brackets is the length of the list, hidden edits included, so it can exceed the
// sum of the groups. The changes in height carry their sign, so no change reads +0.00.
std::string retouches_report(std::span<const Retouche> edits, const RetoucheOutcome& outcome) {
    return format(
        "retouches ({}) : {}\n"
        "    relief : {} mailles, de {:+.2f} à {:+.2f} m ; végétation : {} houppiers posés, {} mailles baissées, "
        "{} essences\n",
        edits.size(), summarise(edits), outcome.cells, outcome.lowest, outcome.highest, outcome.crowns, outcome.lowered,
        outcome.classes);
}

}  // namespace marl::retouche
