/*
 * Rewrites the parts of a header that say what a package imports and what its exports wait for. An
 * edit parses the bytes, splits them into sections, builds new buffers for the sections that
 * change and joins everything again. Adding imports appends to the existing lists, so references
 * by position stay valid. Dependency entries sit in one table in which an export owns a run, so a
 * run that grows shifts those after it and the headers are corrected to match.
 */
#include "marl-uasset/package/zen_imports.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <utility>

#include "marl-base/find_or_append.hpp"
#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/package/sections.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "ajout zen";

// What the two fields of a package reference can count.
constexpr uint64_t imported_package_limit = uint64_t{1} << 30;
constexpr uint64_t imported_hash_limit = uint64_t{1} << 32;

/// An export's dependency entries, those it had and those it gains.
struct GrownBundle {
    // Positions in the table, counted in entries and not in bytes; the end is exclusive.
    size_t old_first = 0;
    size_t old_end = 0;
    std::array<std::vector<int32_t>, 4> by_kind;

    // Repeats are dropped within one kind. The same index in another kind is a separate
    // dependency.
    void add(const Dependency& added) { find_or_append(by_kind[std::to_underlying(added.kind)], added.index); }
};

/// By export.
using GrownBundles = std::map<size_t, GrownBundle>;

Result<GrownBundle> read_bundle(const ZenPackage& package, ByteView bytes, size_t export_index) {
    const size_t header_count = dependency_header_count(package);
    // An export's header is found by position, which works only with one header per export.
    if (header_count != package.export_map.size() || export_index >= header_count) {
        return invalid(what, "{} en-têtes de dépendances pour {} exports", header_count, package.export_map.size());
    }
    MARL_TRY(const DependencyHeader header, read_checked_dependency_header(package, bytes, export_index, what));
    MARL_TRY(const auto entries, read_dependency_bundles(package, bytes, export_index));
    const auto first = static_cast<size_t>(header.first);
    GrownBundle bundle{.old_first = first, .old_end = first + entries.size()};
    for (const DependencyEntry& entry : entries) bundle.by_kind[std::to_underlying(entry.kind)].push_back(entry.index);
    return bundle;
}

/// The package with each bundle in the place of the entries it had. The entries that follow one move with its growth.
Result<Bytes> write_bundles(const ZenPackage& package, ByteView bytes, const GrownBundles& bundles) {
    MARL_TRY(Sections sections, split_sections(package, bytes));
    std::vector<std::tuple<size_t, size_t, size_t>> table_order;
    for (const auto& [index, bundle] : bundles) table_order.emplace_back(bundle.old_first, bundle.old_end, index);
    // The map is ordered by export index, but the copying below walks the table from front to
    // back. The end takes part so that an empty run sorts before a full one at the same place: (4,
    // 4) then (4, 7) passes, while the reverse would stop at 4 < 7.
    std::ranges::sort(table_order);

    Bytes entries;
    std::map<size_t, DependencyHeader> new_headers;
    std::map<int64_t, int64_t> growth_from{{INT64_MIN, 0}};
    size_t copied = 0;
    for (const auto& [first, end, index] : table_order) {
        // The run starts inside the one just written, so the two share entries and cannot be grown
        // separately.
        if (first < copied) return invalid(what, "premier index {}", first);
        put_bytes(
            entries,
            sections.dependency_entries.first(dependency_entry_size * first).subspan(dependency_entry_size * copied));
        DependencyHeader& header = new_headers[index];
        header.first = static_cast<int32_t>(entries.size() / dependency_entry_size);
        for (size_t kind = 0; kind < header.counts.size(); ++kind) {
            const std::vector<int32_t>& list = bundles.at(index).by_kind[kind];
            header.counts[kind] = static_cast<uint32_t>(list.size());
            put_bytes(entries, raw_bytes(list));
        }
        copied = end;
        // The difference includes the growth of earlier runs. If entries 2 to 4 gain two more, the
        // new table holds 7 entries where the old one had 5, so what started at 5 or later moves
        // by 2.
        growth_from[static_cast<int64_t>(end)] = static_cast<int64_t>(entries.size() / dependency_entry_size - end);
    }
    put_bytes(entries, sections.dependency_entries.subspan(dependency_entry_size * copied));

    Bytes headers;
    for (size_t index = 0; index < package.export_map.size(); ++index) {
        MARL_TRY(DependencyHeader header, read_dependency_header(package, bytes, index));
        // Takes the growth recorded at the last run end that is not beyond this header's start;
        // the `INT64_MIN` key guarantees that there is one. In the example above, a header
        // starting at 1 stays there. Edited runs take their header from `new_headers` instead.
        header.first = static_cast<int32_t>(header.first + std::prev(growth_from.upper_bound(header.first))->second);
        const auto grown = new_headers.find(index);
        write_dependency_header(headers, grown == new_headers.end() ? header : grown->second);
    }
    sections.dependency_headers = headers;
    sections.dependency_entries = entries;
    return join_sections(sections, what);
}

}  // namespace

void write_imported_package_names(Bytes& out, std::span<const std::string> names) {
    std::vector<std::string> bases;
    // The numbers wait in their own buffer because the whole name batch precedes them. Number i
    // belongs to name i.
    Bytes numbers;
    for (const std::string& name : names) {
        const auto [base, number] = iostore::split_number(name);
        bases.emplace_back(base);
        put_u32(numbers, number);
    }
    iostore::write_name_batch(out, bases);
    put_bytes(out, numbers);
}

Result<Bytes> set_imported_package_names(ByteView bytes, std::span<const std::string> names) {
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    MARL_TRY(Sections sections, split_sections(package, bytes));
    Bytes section;
    write_imported_package_names(section, names);
    sections.imported_package_names = section;
    return join_sections(sections, what);
}

Result<EditedPackage> add_imports(ByteView bytes, std::span<const ImportRequest> requests) {
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    MARL_TRY(Sections sections, split_sections(package, bytes));

    auto package_names = package.imported_package_names;
    auto hashes = package.imported_public_export_hashes;
    auto imports = package.import_map;
    EditedPackage edited;
    for (const ImportRequest& request : requests) {
        const size_t package_at = find_or_append(package_names, request.package_name);
        const size_t hash_at = find_or_append(hashes, request.public_export_hash);
        // Two requests for different objects of one package share its name entry, and a repeated
        // request returns the index of the first.
        edited.indexes.push_back(find_or_append(imports, ObjectIndex::of_package(package_at, hash_at)));
    }
    // One check after the loop is enough: the lists only grow, and no section has been replaced
    // yet.
    if (package_names.size() >= imported_package_limit || hashes.size() >= imported_hash_limit) {
        return invalid(what, "trop d'imports");
    }

    Bytes hash_section;
    for (const uint64_t hash : hashes) put_u64(hash_section, hash);
    sections.public_export_hashes = hash_section;

    // The old entries are copied, not encoded again: decoding drops the bits that carry no meaning.
    Bytes import_section = to_bytes(sections.import_map);
    for (const ObjectIndex added : std::span{imports}.subspan(package.import_map.size())) {
        put_u64(import_section, added.encode());
    }
    sections.import_map = import_section;

    // Declared outside the branch because the section refers to it until the join. If no package
    // name is new, the old section is kept byte for byte.
    Bytes name_section;
    if (package_names.size() != package.imported_package_names.size()) {
        write_imported_package_names(name_section, package_names);
        sections.imported_package_names = name_section;
    }
    MARL_TRY(edited.bytes, join_sections(sections, what));
    return edited;
}

Result<Bytes> add_dependencies(ByteView bytes, size_t export_index, std::span<const Dependency> dependencies) {
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    MARL_TRY(GrownBundle bundle, read_bundle(package, bytes, export_index));
    for (const Dependency& added : dependencies) bundle.add(added);
    return write_bundles(package, bytes, {{export_index, std::move(bundle)}});
}

Result<Bytes> add_dependencies(ByteView bytes, std::span<const ExportDependency> dependencies) {
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    GrownBundles bundles;
    for (const auto& [export_index, added] : dependencies) {
        // Read once per export: a second read would replace the bundle and lose what was already
        // added to it.
        if (!bundles.contains(export_index)) {
            MARL_TRY(bundles[export_index], read_bundle(package, bytes, export_index));
        }
        bundles[export_index].add(added);
    }
    return write_bundles(package, bytes, bundles);
}

}  // namespace marl::uasset
