/*
 * Takes the ring of the start trigger away from it and gives it to the replay cameras actor, while
 * the trigger is made to cite the finish ring instead. The work has two stages: properties are
 * edited through the asset, then the asset is serialised and its dependency entries and export
 * table are patched in the bytes. The second stage must agree with the first, so the export
 * indexes found at the start are carried along in two small records. The patches overwrite values
 * in place and leave the size alone, so the parsed offsets stay valid.
 */
#include "marl-stage/level/start_ring.hpp"

namespace marl::stage {
namespace {

using uasset::Asset;
using uasset::package_index_of_export;
using uasset::Schema;
using uasset::ZenPackage;

constexpr std::string_view what = "cellule de jeu";
// The text that the ring's pattern looks for doubles as the class name of the actor that owns the
// ring.
constexpr std::string_view trigger_class = start_ring.contains;
constexpr std::string_view cameras_class = "BC_ReplayCamerasActor_C";
constexpr ExportPattern finish_ring{.contains = "BC_EndSequenceTrigger_C", .ends_with = ".MeshComponent"};
constexpr uint32_t object_flag_default_subobject = 1U << 18;

/// Export indexes, here and below.
struct RingSwap {
    size_t trigger = 0;
    size_t start_ring = 0;
    size_t finish_ring = 0;
};

// Both the owner, which is the outer object, and the attach parent change, and each has its own
// dependency entry to redirect.
struct RingMove {
    size_t ring = 0;
    size_t old_owner = 0;
    size_t old_parent = 0;
    size_t new_owner = 0;
    size_t new_parent = 0;
};

// Turns a search that found nothing into an error, so that the callers can chain lookups with
// `MARL_TRY`.
Result<size_t> required(std::optional<size_t> found, std::string_view absence) {
    if (!found) return invalid(what, "{}", absence);
    return *found;
}

Result<size_t> find_actor(const Asset& cell, std::string_view class_name) {
    return required(first_export(cell, {.class_name = class_name}), format("pas de {}", class_name));
}

Result<RingSwap> swap_trigger_ring_reference(Asset& cell, const Schema& schema) {
    RingSwap swap;
    MARL_TRY(swap.trigger, find_actor(cell, trigger_class));
    MARL_TRY(swap.start_ring, required(first_export(cell, start_ring), "anneau de départ absent"));
    MARL_TRY(swap.finish_ring, required(first_export(cell, finish_ring), "anneau d'arrivée absent"));

    MARL_TRY(auto trigger, cell.read_properties(schema, swap.trigger));
    // Confirms that the trigger cites the very ring that was found, as the dependency patched
    // later is looked up by that ring's index.
    if (trigger.properties["MeshComponent"].as_string() != cell.export_paths[swap.start_ring]) {
        return invalid(what, "le déclencheur de départ ne cite pas son anneau");
    }
    trigger.properties.set("MeshComponent", cell.export_paths[swap.finish_ring]);
    MARL_TRY(cell.write_properties(schema, swap.trigger, trigger));
    return swap;
}

Result<RingMove> attach_start_ring_to_replay_cameras(Asset& cell, const Schema& schema) {
    const auto component = [&](size_t actor, std::string_view name) {
        return export_at(cell, format("{}.{}", cell.export_paths[actor], name));
    };
    RingMove move;
    MARL_TRY(move.old_owner, find_actor(cell, trigger_class));
    MARL_TRY(move.new_owner, find_actor(cell, cameras_class));
    MARL_TRY(move.ring, required(component(move.old_owner, "MeshComponent"), "maillage du déclencheur absent"));
    MARL_TRY(move.old_parent, required(component(move.old_owner, "BoxComponent"), "boîte du déclencheur absente"));
    MARL_TRY(move.new_parent,
             required(component(move.new_owner, "DefaultSceneRoot"), format("racine de {} absente", cameras_class)));
    // The ring keeps its name under the new owner, so a component already called that would end up
    // with the same path.
    if (component(move.new_owner, "MeshComponent")) return invalid(what, "{} a déjà un MeshComponent", cameras_class);

    // The attachment is set here by path; the matching owner can't be set as a property and is
    // patched into the export table later.
    MARL_TRY(edit_properties(cell, schema, move.ring, [&](Json& properties) {
        properties.set("AttachParent", cell.export_paths[move.new_parent]);
        properties.set("bVisible", true);
        properties.set("bHiddenInGame", false);
    }));
    return move;
}

/// Turns those of `entries` that wait for the export `from` towards `to`, and counts them.
size_t redirect(Bytes& bytes, std::span<const uasset::DependencyEntry> entries, size_t from, size_t to) {
    size_t count = 0;
    // `entries` is a snapshot and isn't updated by the store, so later passes over it still see
    // the indexes from before the patch.
    for (const uasset::DependencyEntry& entry : entries) {
        if (entry.index != package_index_of_export(from)) continue;
        store<int32_t>(&bytes[entry.offset], package_index_of_export(to));
        ++count;
    }
    return count;
}

Result<> retarget_trigger_dependency(Bytes& bytes, const ZenPackage& package, const RingSwap& swap) {
    MARL_TRY(const auto entries, uasset::read_dependency_bundles(package, bytes, swap.trigger));
    // One dependency or several may be redirected, but none at all means that the bundle doesn't
    // fit the property just edited.
    if (redirect(bytes, entries, swap.start_ring, swap.finish_ring) == 0) {
        return invalid(what, "aucune dépendance du déclencheur envers son anneau");
    }
    // Looks at the indexes read before the redirection, so a match is a dependency that was there
    // already and not one just written. With it, the trigger would wait for the finish ring twice.
    for (const uasset::DependencyEntry& entry : entries) {
        if (entry.index == package_index_of_export(swap.finish_ring)) {
            return invalid(what, "le déclencheur dépend déjà de l'anneau d'arrivée");
        }
    }
    return {};
}

/// When an export is created and when it is read, as positions in the export bundle.
struct LoadPosition {
    // SIZE_MAX stands for a position not yet read and compares as later than any real one.
    size_t create = SIZE_MAX;
    size_t serialize = SIZE_MAX;

    [[nodiscard]] std::string text() const { return format("({}, {})", create, serialize); }
};

// Entries create 0, create 1, serialize 1, serialize 0 give export 0 the positions (0, 3) and
// export 1 the positions (1, 2).
Result<std::vector<LoadPosition>> read_load_order(const ZenPackage& package, ByteView bytes) {
    constexpr std::string_view bundle = "lot d'exports";
    MARL_TRY(const auto entries, uasset::read_export_bundle(package, bytes));
    std::vector<LoadPosition> order(package.export_map.size());
    // Two commands are expected for each export, its creation and its reading, so 40 exports need
    // 80 entries.
    if (entries.size() != 2 * order.size()) {
        return invalid(bundle, "{} entrées pour {} exports", entries.size(), order.size());
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto [index, command] = entries[i];
        // Checked before the index is used to write into `order`.
        if (index >= order.size()) return invalid(bundle, "export {}", index);
        if (command == uasset::ExportCommand::Create) {
            order[index].create = i;
        } else if (command == uasset::ExportCommand::Serialize) {
            order[index].serialize = i;
        } else {
            return invalid(bundle, "commande {}", std::to_underlying(command));
        }
    }
    return order;
}

/// The order is kept as it is, so it must already suit the ring's new owner.
Result<> check_load_order(const ZenPackage& package, ByteView bytes, const RingMove& move) {
    MARL_TRY(const auto order, read_load_order(package, bytes));
    const LoadPosition& owner = order[move.new_owner];
    const LoadPosition& root = order[move.new_parent];
    const LoadPosition& ring = order[move.ring];
    // The owner must exist when the ring is created inside it, and the root must exist when the
    // ring's properties, which cite it as attach parent, are read. With the owner at (2, 9) and
    // the root at (4, 8), a ring at (5, 7) passes and one at (1, 7) is refused.
    if (ring.create < owner.create || ring.serialize < root.create) {
        return invalid(what, "ordre de chargement : propriétaire {}, racine {}, maillage {}", owner.text(), root.text(),
                       ring.text());
    }
    return {};
}

Result<> reparent_ring_in_export_table(Bytes& bytes, const ZenPackage& package, const RingMove& move) {
    MARL_TRY(check_load_order(package, bytes, move));
    const uasset::ExportEntry& ring = package.export_map[move.ring];
    // The ring was found by its path under the old owner; the table must say the same before its
    // entry is overwritten.
    if (ring.outer.export_index() != move.old_owner) {
        return invalid(what, "propriétaire inattendu dans la table des exports : {:#x}", ring.outer.encode());
    }
    uint8_t* entry = &bytes[uasset::export_entry_offset(package, move.ring)];
    store<uint64_t>(entry + uasset::export_entry::outer_at, uasset::ObjectIndex::of_export(move.new_owner).encode());
    // Clears this one bit and keeps the others: 0x40008 becomes 0x8.
    store<uint32_t>(entry + uasset::export_entry::object_flags_at, ring.object_flags & ~object_flag_default_subobject);

    MARL_TRY(const auto entries, uasset::read_dependency_bundles(package, bytes, move.ring));
    // Both passes read the same snapshot, so an entry turned towards the new owner by the first
    // can't be taken up again by the second.
    const size_t owners = redirect(bytes, entries, move.old_owner, move.new_owner);
    const size_t parents = redirect(bytes, entries, move.old_parent, move.new_parent);
    // Exactly one entry of each kind is expected. The error comes after the stores, but the caller
    // then drops the bytes.
    if (owners != 1 || parents != 1) {
        return invalid(what, "dépendances du maillage inattendues : ({}, {})", owners, parents);
    }
    return {};
}

}  // namespace

// The two property edits must come before `to_bytes`, and the patches after it, on a package
// parsed from those same bytes. The returned bytes hold the complete result: `cell` has the new
// properties but still the old owner and dependencies.
Result<Bytes> hand_over_start_ring(Asset& cell, const Schema& schema) {
    MARL_TRY(const auto swap, swap_trigger_ring_reference(cell, schema));
    MARL_TRY(const auto move, attach_start_ring_to_replay_cameras(cell, schema));
    MARL_TRY(auto bytes, cell.to_bytes());
    MARL_TRY(const auto package, uasset::parse_zen_package(bytes));
    MARL_TRY(retarget_trigger_dependency(bytes, package, swap));
    MARL_TRY(reparent_ring_in_export_table(bytes, package, move));
    return bytes;
}

}  // namespace marl::stage
