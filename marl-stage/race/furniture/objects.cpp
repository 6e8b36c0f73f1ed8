/*
 * Applies the user's edits to the furniture by object name, and lists the objects for display.
 * apply_object_edits runs the edits in order through one ObjectEditor, so each sees what the
 * earlier ones left. Adding or removing an object takes its parts along: the cover and capsules of
 * a barrier, the laptop of a table. Parts hold no link to their owner and are found again by kind
 * and distance, so the reaches here must agree with the offsets used when gantries and barriers
 * are built.
 */
#include "marl-stage/race/furniture/objects.hpp"

#include <algorithm>

#include "marl-base/math.hpp"
#include "marl-retouche/shapes.hpp"

namespace marl::stage {
namespace {

using enum FurnitureKind;

struct ObjectKind {
    std::string_view name;
    FurnitureKind kind;
};

// Legs, covers and laptops have no row, so they can be neither picked nor listed. The four beams
// share a name, and a pick thus finds a gantry of any width. prepare takes the first row with a
// given name, so a name that may be added should stand for one kind.
constexpr ObjectKind OBJECT_KINDS[] = {
    {"portique", Gantry6m},
    {"portique", Gantry7m},
    {"portique", Gantry8m},
    {"portique", Gantry9m},
    {"panneau-depart", StartSign},
    {"chrono", Timer},
    {"fin-de-zone", ZoneEndSign},
    {"pre-controle", PreControlSign},
    {"pre-arrivee", PreFinishSign},
    {"panneau-arrivee", FinishSign},
    {"panneau-stop", StopSign},
    {"barriere", Barrier},
    {"table", Desk},
    {"tente", Tent},
    {"pas-de-public", NoPublicSign},
    {"cone", Cone},
};

using retouche::pick_radius_m;
// The parts of an object are found by where they stand.
constexpr double companion_reach_m = 0.05;
// Legs stand half the opening plus 0.5 m from the beam's origin. For the 6 m gantry that is 3.5 m,
// within a reach of 4 m.
constexpr double leg_reach_beyond_opening_m = 1;
constexpr double leg_capsule_reach_m = 0.3;
// The outer capsules of a barrier stand 0.7 m from its middle, so the reach must stay above that.
constexpr double barrier_capsule_reach_m = 1.3;

/// The error is the note for an edit without effect.
using EditOutcome = Result<void, std::string>;

std::optional<std::string_view> object_name(const PlacedInstance& piece) {
    const auto row = std::ranges::find(OBJECT_KINDS, kind_of(piece), &ObjectKind::kind);
    if (row == std::end(OBJECT_KINDS)) return std::nullopt;
    return row->name;
}

struct NewObject {
    FurnitureKind kind;
    PiecePose pose;
};

// The visitor for std::visit, with one call operator for each type of edit. It holds references,
// so its changes go straight to the caller's setup and tally.
struct ObjectEditor {
    StartFinishSetup& setup;
    const GroundFunction& ground;
    EditTally& tally;

    EditOutcome operator()(const retouche::ObjectAdd& edit) {
        MARL_TRY(const NewObject object, prepare(edit.modele, edit.position, edit.angle));
        add_object(object);
        return {};
    }

    EditOutcome operator()(const retouche::ObjectRemove& edit) {
        const auto piece = pick(edit.modele, edit.position);
        if (!piece) return refuse("{} à retirer introuvable", edit.modele);
        remove_object(*piece);
        return {};
    }

    EditOutcome operator()(const retouche::ObjectMove& edit) {
        const auto piece = pick(edit.modele, edit.from);
        if (!piece) return refuse("{} à déplacer introuvable", edit.modele);
        // Prepared before the old object goes: if the new place is refused, the early return
        // leaves everything as it was. A gantry always ends here, since prepare refuses beams.
        MARL_TRY(const NewObject object, prepare(edit.modele, edit.to, edit.angle));
        remove_object(*piece);
        add_object(object);
        return {};
    }

    EditOutcome operator()(const retouche::Clear& zone) {
        // Walks a copy, because remove_object erases from setup.instances and would invalidate the
        // loop's iterators.
        for (const PlacedInstance& piece : std::vector(setup.instances)) {
            // Gantries stay when a zone is cleared. Unnamed parts are passed over too, and go when
            // their owner does, even if they stand outside the polygon.
            const bool is_cleared = object_name(piece) && !is_gantry_beam(kind_of(piece));
            if (is_cleared && retouche::polygon_contains(zone.polygon, piece.xy()) && remove_object(piece)) {
                ++tally.objects_removed;
            }
        }
        return {};
    }

private:
    // Checks an addition and works out its pose without changing the setup, which lets a move call
    // it first. The slope stays 0, so a barrier added or moved by hand stands level.
    Result<NewObject, std::string> prepare(std::string_view name, Vec2 position, double angle_deg) const {
        const auto row = std::ranges::find(OBJECT_KINDS, name, &ObjectKind::name);
        if (row == std::end(OBJECT_KINDS)) return refuse("objet {} inconnu", name);
        if (is_gantry_beam(row->kind)) return refuse("{} : ne s'ajoute pas à la main", name);

        const double heading = to_radians(angle_deg);
        double lowest = infinity;
        for (const FootprintSample& sample : setup.footprint_of(row->kind, position, heading).samples()) {
            // The object rests on the lowest ground under its footprint, so no sampled point is
            // left hanging. Points without ground count as infinity and drop out: samples of 12.10
            // m, 12.04 m and none give a base of 12.01 m after the sink. If no point has ground,
            // lowest stays infinite and the object is refused.
            lowest = min_of(lowest, ground(sample.position.x, sample.position.y).value_or(infinity));
        }
        if (lowest == infinity) return refuse("{} hors du sol", name);
        return NewObject{row->kind, {at_height(position, lowest - furniture_sink_m), heading}};
    }

    void add_object(const NewObject& object) {
        if (object.kind == Barrier) {
            setup.add_barrier(object.pose);
        } else {
            setup.add_piece(object.kind, object.pose);
        }
        // The laptop takes the desk's own heading here, as an edit names no side of the road; the
        // edit's angle decides which way it faces.
        if (object.kind == Desk) setup.add_laptop_on(object.pose, object.pose.heading);
        // A move comes through here as well, and so counts as an addition.
        ++tally.objects_added;
    }

    /// The nearest piece of that name.
    std::optional<PlacedInstance> pick(std::string_view name, Vec2 point) const {
        std::optional<PlacedInstance> nearest;
        for (const PlacedInstance& piece : setup.instances) {
            const double distance = length(piece.xy() - point);
            // An unnamed piece compares unequal to any name and is skipped. The negated test also
            // rejects a distance that is not a number.
            if (object_name(piece) != name || !(distance <= pick_radius_m)) continue;
            if (!nearest || distance < length(nearest->xy() - point)) nearest = piece;
        }
        return nearest;
    }

    void remove_capsules(Vec2 centre, double reach_m) {
        // Capsules are kept in the game's frame, so each centre is brought back to the stage's
        // before it is compared.
        std::erase_if(setup.capsules, [&](const TrunkCapsule& capsule) {
            return length(setup.placement.to_stage_point(capsule.centre.xy()) - centre) < reach_m;
        });
    }

    void remove_parts(FurnitureKind kind, Vec2 centre, double reach_m) {
        const auto is_part = [&](const PlacedInstance& piece) {
            return kind_of(piece) == kind && length(piece.xy() - centre) < reach_m;
        };
        // The capsules must go before the legs are erased, as the legs' positions are what locates
        // them.
        for (const PlacedInstance& piece : setup.instances) {
            if (kind == GantryLeg && is_part(piece)) remove_capsules(piece.xy(), leg_capsule_reach_m);
        }
        std::erase_if(setup.instances, is_part);
    }

    /// Only a clearing zone counts what it removes: a piece removed or moved by name is not counted.
    bool remove_object(const PlacedInstance& piece) {
        // The argument must not refer into setup.instances, because it is read again after the
        // erase. Both kinds of caller pass a copy.
        const auto found = std::ranges::find(setup.instances, piece);
        if (found == setup.instances.end()) return false;
        setup.instances.erase(found);
        const FurnitureKind kind = kind_of(piece);
        if (const auto companion = companion_of(kind)) remove_parts(*companion, piece.xy(), companion_reach_m);
        if (is_gantry_beam(kind)) {
            remove_parts(GantryLeg, piece.xy(), gantry_opening_m(kind) / 2 + leg_reach_beyond_opening_m);
        }
        if (kind == Barrier) remove_capsules(piece.xy(), barrier_capsule_reach_m);
        return true;
    }
};

}  // namespace

std::vector<std::string_view> addable_objects() {
    std::vector<std::string_view> names;
    for (const ObjectKind& row : OBJECT_KINDS) {
        if (!is_gantry_beam(row.kind)) names.push_back(row.name);
    }
    return names;
}

std::vector<StageObject> list_stage_objects(const StartFinishSetup& setup) {
    std::vector<StageObject> objects;
    for (const PlacedInstance& piece : setup.instances) {
        if (const auto name = object_name(piece)) {
            // The heading may be off by whole turns, and the remainder brings it into range: -90
            // degrees is listed as 270.
            objects.push_back({*name, piece.position(), rem_euclid(to_degrees(setup.heading_of(piece)), 360)});
        }
    }
    return objects;
}

void apply_object_edits(std::span<const retouche::ObjectEdit> edits, StartFinishSetup& setup,
                        const GroundFunction& ground, EditTally& tally) {
    ObjectEditor editor{setup, ground, tally};
    for (const retouche::ObjectEdit& edit : edits) {
        // A refused edit leaves its note and the next one still runs. Clearing a zone with nothing
        // in it succeeds, so it leaves no note.
        if (auto outcome = std::visit(editor, edit); !outcome) {
            tally.objects_without_effect.push_back(std::move(outcome).error());
        }
    }
}

}  // namespace marl::stage
