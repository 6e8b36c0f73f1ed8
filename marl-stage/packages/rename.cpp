/*
 * Copies a package under other names and recomputes the export and import hashes made from them. A
 * RenameTable is built first; rename_package then parses the bytes, maps the name map through
 * lookup, patches export hashes in place, has the package rewritten with the new names, and last
 * redirects its imports. The order matters, since the export patch uses offsets from the first
 * parse while the import step parses again after the rewrite. A stored hash is compared with the
 * one of the old name before it is replaced, and a mismatch ends the copy with an error.
 */
#include "marl-stage/packages/rename.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "marl-base/text.hpp"
#include "marl-iostore/names.hpp"
#include "marl-stage/packages/host.hpp"
#include "marl-stage/packages/imports.hpp"
#include "marl-uasset/package/zen_write.hpp"

namespace marl::stage {
namespace {

using iostore::package_id_from_name;
using uasset::ZenPackage;

/// Ends a chain of outers that loops.
constexpr size_t max_path_names = 65;

// Gives two exact pairs, for the full path and for its last segment. "/Game/A/Old" to
// "/Game/B/New" also adds "Old" to "New", which renames the principal object.
void add_package_pairs(RenameTable& table, std::string_view from, std::string_view to) {
    table.exact.push_back({std::string(from), std::string(to)});
    table.exact.push_back({std::string(after_last(from, '/')), std::string(after_last(to, '/'))});
}

/// What the public hash of an export is made from: its outers and itself, joined by "/". `names` is by export.
Result<std::string> public_export_path(const ZenPackage& package, std::span<const std::string> names, size_t index) {
    std::string path;
    std::optional<size_t> next = index;
    // Walks outwards from the export and puts each outer in front: C inside B inside A gives "C",
    // "B/C", then "A/B/C". A chain that loops ends with the path built so far.
    for (size_t count = 0; next && count < max_path_names; ++count) {
        if (*next >= names.size()) return invalid("clone", "table des exports tronquée");
        path = count == 0 ? names[*next] : format("{}/{}", names[*next], path);
        next = package.export_map[*next].outer.export_index();
    }
    return path;
}

/// What each export is called once the name map is `new_names`.
std::vector<std::string> renamed_exports(const ZenPackage& package, std::span<const std::string> new_names) {
    // The keys and values are views, so both name lists must outlive the map. Entries are paired
    // by position, hence `new_names` must not be longer than the package's own name map.
    std::unordered_map<std::string_view, std::string_view> renames;
    for (size_t i = 0; i < new_names.size(); ++i) renames[package.names[i]] = new_names[i];

    std::vector<std::string> names;
    for (const uasset::ExportEntry& entry : package.export_map) {
        // The name map is matched by the base alone, and the suffix that was split off is put back
        // unchanged. When "Rock" becomes "Stone", an export "Rock_3" with base "Rock" becomes
        // "Stone_3".
        const auto [base, number] = iostore::split_number(entry.name);
        const auto found = renames.find(base);
        names.push_back(found == renames.end() ? entry.name
                                               : format("{}{}", found->second, entry.name.substr(base.size())));
    }
    return names;
}

/// Gives the public exports the hashes of their new paths, and counts those that changed.
Result<size_t> fix_export_hashes(Bytes& bytes, const ZenPackage& package, std::span<const std::string> new_names) {
    // Mapping the package's names to themselves gives the present export names, so both lists are
    // built the same way and differ only where a rename took effect.
    const auto before = renamed_exports(package, package.names);
    const auto after = renamed_exports(package, new_names);
    size_t rehashed = 0;
    for (size_t i = 0; i < package.export_map.size(); ++i) {
        const uint64_t stored = package.export_map[i].public_export_hash;
        // Zero marks an export without a public hash, and it must stay zero.
        if (stored == 0) continue;
        MARL_TRY(const auto old_path, public_export_path(package, before, i));
        if (package_id_from_name(old_path) != stored) {
            return invalid("clone", "{} : hachage public de {} inattendu", package.name, old_path);
        }
        MARL_TRY(const auto new_path, public_export_path(package, after, i));
        if (new_path == old_path) continue;
        // The offset comes from the parse of the old bytes, so this must run before anything
        // changes the layout. Overwriting eight bytes in place keeps the size.
        const size_t at = uasset::export_entry_offset(package, i) + uasset::export_entry::public_export_hash_at;
        store<uint64_t>(&bytes[at], package_id_from_name(new_path));
        ++rehashed;
    }
    return rehashed;
}

// A name that the table doesn't know is kept, so the result has the same length and order, and
// indexes into the old list fit the new one.
std::vector<std::string> renamed(std::span<const std::string> names, const RenameTable& table) {
    std::vector<std::string> result;
    for (const std::string& name : names) result.push_back(table.lookup(name).value_or(name));
    return result;
}

/// Points the imports of renamed packages at their new names. `imported` are the names as they were.
Result<Bytes> rehash_cloned_package(Bytes bytes, std::span<const std::string> imported, const RenameTable& table) {
    const auto new_imported = renamed(imported, table);
    if (std::ranges::equal(imported, new_imported)) return bytes;
    MARL_TRY(bytes, uasset::set_imported_package_names(bytes, new_imported));
    // The rewrite may move what follows the names, so the offset of the hash table is taken from a
    // fresh parse.
    MARL_TRY(const auto package, uasset::parse_zen_package(bytes));

    // Several imports can refer to one slot of the hash table; each slot is rewritten once.
    std::set<size_t> handled;
    for (const uasset::ObjectIndex import : package.import_map) {
        if (import.kind() != uasset::ObjectIndex::Kind::Package || import.package() >= imported.size()) continue;
        const std::string& from = imported[import.package()];
        const std::string& to = new_imported[import.package()];
        if (from == to || !handled.insert(import.hash()).second) continue;
        if (import.hash() >= package.imported_public_export_hashes.size()) {
            return invalid("clone", "empreinte d'import hors table");
        }
        // An import keeps only a hash of its object's path, which can be guessed for the principal object alone.
        if (package.imported_public_export_hashes[import.hash()] != principal_export_hash(from)) {
            return invalid("clone", "{} : import de {} qui n'est pas son export principal", package.name, from);
        }
        // Slots are eight bytes wide: slot 3 lies 24 bytes after the start of the table.
        store<uint64_t>(&bytes[package.public_export_hashes_offset + sizeof(uint64_t) * import.hash()],
                        principal_export_hash(to));
    }
    return bytes;
}

}  // namespace

RenameTable RenameTable::for_stage(const CloneSpec& spec) {
    // The level's short name needs an exact pair, whereas its full path and the packages below it
    // share one prefix pair. The extra pairs come last, so on an equal `from` the earlier pair
    // wins.
    RenameTable table{.exact = {{std::string(after_last(spec.level, '/')), spec.id}},
                      .prefixes = {{spec.level, stage_level_path(spec.id)}}};
    add_package_pairs(table, spec.baked_data, stage_baked_data_path(spec.id));
    for (const RenamePair& pair : spec.extra_pairs) add_package_pairs(table, pair.from, pair.to);
    return table;
}

RenameTable RenameTable::for_package(std::string_view old_path, std::string_view new_path) {
    RenameTable table;
    add_package_pairs(table, old_path, new_path);
    return table;
}

std::optional<std::string> RenameTable::lookup(std::string_view name) const {
    for (const RenamePair& pair : exact) {
        if (name == pair.from) return pair.to;
    }
    for (const RenamePair& pair : prefixes) {
        const auto rest = strip_prefix(name, pair.from);
        // The rest must be empty or start a new path segment: "/Game/Old" renames "/Game/Old/Cell"
        // but leaves "/Game/OldTown" alone.
        if (rest && (rest->empty() || rest->starts_with('/'))) return format("{}{}", pair.to, *rest);
    }
    return std::nullopt;
}

Result<RenamedPackage> rename_package(ByteView bytes, const RenameTable& table) {
    MARL_TRY(const auto package, uasset::parse_zen_package(bytes));
    RenamedPackage copy{.bytes = to_bytes(bytes), .names = renamed(package.names, table)};
    for (size_t i = 0; i < copy.names.size(); ++i) copy.renamed_names += copy.names[i] != package.names[i];

    // The hashes are patched while the bytes still have the layout that `package` describes; the
    // rewrite then works on the patched bytes.
    MARL_TRY(copy.rehashed_exports, fix_export_hashes(copy.bytes, package, copy.names));
    MARL_TRY(copy.bytes, uasset::write_package_renamed(copy.bytes, package, copy.names));
    // The imported names come from the first parse, because the old hashes can only be checked
    // against the old names.
    MARL_TRY(copy.bytes, rehash_cloned_package(std::move(copy.bytes), package.imported_package_names, table));
    return copy;
}

Result<Bytes> copy_package_renamed(ByteView bytes, const RenameTable& table) {
    MARL_TRY(auto copy, rename_package(bytes, table));
    return std::move(copy.bytes);
}

}  // namespace marl::stage
