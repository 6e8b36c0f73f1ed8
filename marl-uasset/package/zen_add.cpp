/*
 * Duplicates a private export inside a cooked package, once for each requested name, by editing
 * the package's bytes in stages. The request is checked against the parsed header, then the
 * package is written out with the names that the copies need. The result is parsed again, and the
 * copies are spliced into the export map, the export bundle, the dependency tables and the data.
 * Last, the older exports that waited for the source gain entries for the copies. A failure at any
 * stage returns an error and no package.
 */
#include "marl-uasset/package/zen_add.hpp"

#include <algorithm>
#include <limits>
#include <numeric>
#include <set>
#include <string_view>

#include "marl-base/find_or_append.hpp"
#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/package/sections.hpp"
#include "marl-uasset/package/zen_write.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "nouvel export";

struct CopyRequest {
    size_t source = 0;
    std::span<const std::string> names;
    std::optional<std::span<const size_t>> outers;
};

Result<> check_request(const ZenPackage& package, const CopyRequest& request) {
    const size_t export_count = package.export_map.size();
    if (request.source >= export_count) return invalid(what, "export {} absent", request.source);
    const ExportEntry& source = package.export_map[request.source];
    // The copies take over the source's entry, hash included, so copying a public export would
    // give several exports the same import hash. Either sign of a public export is enough to
    // refuse it.
    if ((source.object_flags & object_flag_public) != 0 || source.public_export_hash != 0) {
        return invalid(what, "{} est public : copie non prise en charge", source.name);
    }
    const auto is_missing = [&](size_t outer) { return outer >= export_count; };
    // With 5 exports, an outer of 5 is refused even though the first copy will get that index: a
    // copy cannot be the outer of another.
    if (request.outers &&
        (request.outers->size() != request.names.size() || std::ranges::any_of(*request.outers, is_missing))) {
        return invalid(what, "outers : un export existant par copie");
    }

    // An export is identified by its outer and name together. Copies enter the set as they are
    // checked, so two of them can clash as well: names {"A", "A"} under one outer fail at the
    // second.
    std::set<std::pair<uint64_t, std::string_view>> taken;
    for (const ExportEntry& entry : package.export_map) taken.emplace(entry.outer.encode(), entry.name);
    for (size_t copy = 0; copy < request.names.size(); ++copy) {
        const ObjectIndex outer = request.outers ? ObjectIndex::of_export((*request.outers)[copy]) : source.outer;
        if (!taken.emplace(outer.encode(), request.names[copy]).second) {
            return invalid(what, "{} existe déjà", request.names[copy]);
        }
    }
    return {};
}

/// Unlike `NameMap::intern`, always splits off the number: an object's name is the pair, not its text.
std::vector<MappedName> map_names(std::vector<std::string>& name_map, std::span<const std::string> texts) {
    std::vector<MappedName> mapped;
    for (const std::string& text : texts) {
        const auto [base, number] = iostore::split_number(text);
        // Texts with the same base share one name map entry and differ in `number` alone. A new
        // base goes at the end, so existing indexes keep their meaning.
        mapped.push_back({.index = static_cast<uint32_t>(find_or_append(name_map, base)), .number = number});
    }
    return mapped;
}

Bytes export_map_with_copies(const Sections& sections, const CopyRequest& request, std::span<const MappedName> names,
                             uint64_t data_end, uint64_t source_size) {
    const ByteView source = sections.export_map.subspan(export_entry::size * request.source, export_entry::size);
    Bytes map = to_bytes(sections.export_map);
    for (size_t copy = 0; copy < names.size(); ++copy) {
        const size_t at = map.size();
        put_bytes(map, source);
        // Offsets count from the end of the header, so they hold however much the header grows.
        // With data ending at 1000 and a source of 40 bytes, the copies start at 1000, 1040 and
        // 1080.
        store<uint64_t>(&map[at + export_entry::serial_offset_at], data_end + copy * source_size);
        store<uint32_t>(&map[at + export_entry::name_at], names[copy].index);
        store<uint32_t>(&map[at + export_entry::name_at + sizeof(uint32_t)], names[copy].number);
        if (request.outers)
            store<uint64_t>(&map[at + export_entry::outer_at],
                            ObjectIndex::of_export((*request.outers)[copy]).encode());
    }
    return map;
}

/// Each copy is created right after the source is, and serialised right after it too.
Result<Bytes> bundle_with_copies(const ZenPackage& package, ByteView bytes, const CopyRequest& request) {
    MARL_TRY(const auto entries, read_export_bundle(package, bytes));
    const auto creation_of = [&](size_t index) {
        return std::ranges::find(entries, ExportBundleEntry{static_cast<uint32_t>(index), ExportCommand::Create});
    };
    for (size_t copy = 0; request.outers && copy < request.names.size(); ++copy) {
        const auto source = creation_of(request.source);
        // An outer with no creation entry yields `end()`, which compares greater than `source` and
        // is refused too. The source itself may be the outer, as its copies are created after it.
        if (source == entries.end() || creation_of((*request.outers)[copy]) > source) {
            return invalid(what, "{} : son outer n'est pas créé avant elle", request.names[copy]);
        }
    }

    Bytes bundle;
    const auto append = [&](size_t index, ExportCommand command) {
        put_u32(bundle, static_cast<uint32_t>(index));
        put_u32(bundle, std::to_underlying(command));
    };
    for (const ExportBundleEntry& entry : entries) {
        append(entry.export_index, entry.command);
        // With 5 exports, source 2 and two copies, (2, Create) is followed by (5, Create) and (6,
        // Create). These indexes must match the order in which the copies enter the export map.
        if (entry.export_index != request.source) continue;
        for (size_t copy = 0; copy < request.names.size(); ++copy) {
            append(package.export_map.size() + copy, entry.command);
        }
    }
    return bundle;
}

struct DependencyTable {
    Bytes headers;
    Bytes entries;
};

Result<DependencyTable> dependencies_with_copies(const ZenPackage& package, ByteView bytes, const Sections& sections,
                                                 const CopyRequest& request) {
    MARL_TRY(DependencyHeader header, read_dependency_header(package, bytes, request.source));
    if (header.first < 0) return invalid(what, "premier index négatif");
    const auto first = static_cast<size_t>(header.first);
    const size_t entry_count = dependency_entry_count(package);
    if (first + header.total() > entry_count) return invalid(what, "dépendances hors table");
    const ByteView source =
        sections.dependency_entries.subspan(dependency_entry_size * first, dependency_entry_size * header.total());

    DependencyTable table;
    put_bytes(table.headers, sections.dependency_headers);
    put_bytes(table.entries, sections.dependency_entries.first(dependency_entry_size * entry_count));
    for (size_t copy = 0; copy < request.names.size(); ++copy) {
        // The counts stay the source's; only the start differs. With 10 entries in the table and 3
        // for the source, the copies start at 10 and 13.
        header.first = static_cast<int32_t>(table.entries.size() / dependency_entry_size);
        write_dependency_header(table.headers, header);
        put_bytes(table.entries, source);
    }
    return table;
}

/// `bytes` comes from `write_package`: it holds the new names, and its export data has no gap.
Result<Bytes> splice_copies(ByteView bytes, const CopyRequest& request, std::span<const MappedName> names) {
    // The positions parsed from the original bytes no longer apply once the name map has grown.
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    MARL_TRY(Sections sections, split_sections(package, bytes));
    const size_t export_count = package.export_map.size();
    // With exactly one dependency header per export, the first one appended lands at index
    // `export_count`, which is the first copy's.
    if (sections.export_bundle_entries.size() != 2 * export_bundle_entry_size * export_count ||
        sections.dependency_headers.size() != dependency_header_size * export_count) {
        return invalid(what, "sections d'exports inattendues");
    }
    uint64_t data_end = 0;
    for (const ExportEntry& entry : package.export_map) data_end += entry.cooked_serial_size;
    MARL_TRY(const ByteView source_data, export_bytes(package, bytes, request.source));

    const Bytes export_map = export_map_with_copies(sections, request, names, data_end, source_data.size());
    MARL_TRY(const Bytes bundle, bundle_with_copies(package, bytes, request));
    MARL_TRY(const DependencyTable dependencies, dependencies_with_copies(package, bytes, sections, request));
    // The sections only refer to the buffers above, which must live until the join. They are
    // replaced after the three helpers have run, since those read the old sections.
    sections.export_map = export_map;
    sections.export_bundle_entries = bundle;
    sections.dependency_headers = dependencies.headers;
    sections.dependency_entries = dependencies.entries;
    sections.data = {bytes.subspan(package.header_size, data_end)};
    // One view of the source's data per copy, in the order that the serial offsets assume.
    // Whatever followed the export data stays last.
    sections.data.insert(sections.data.end(), names.size(), source_data);
    sections.data.push_back(bytes.subspan(package.header_size + data_end));
    return join_sections(sections, what);
}

/// Every older export that waits for the source is made to wait for the copies in the same way.
Result<> extend_dependants(EditedPackage& edited, size_t source, size_t old_export_count) {
    MARL_TRY(const ZenPackage package, parse_zen_package(edited.bytes));
    std::vector<ExportDependency> added;
    // If export 1 waits for source 2 and the copies are 5 and 6, it gains 5 and 6 in the same
    // kind. The copies lie past `old_export_count` and keep exactly the source's entries.
    for (size_t index = 0; index < old_export_count; ++index) {
        MARL_TRY(const auto entries, read_dependency_bundles(package, edited.bytes, index));
        for (const DependencyEntry& entry : entries) {
            if (entry.index != package_index_of_export(source)) continue;
            for (const size_t copy : edited.indexes)
                added.push_back({index, {entry.kind, package_index_of_export(copy)}});
        }
    }
    MARL_TRY(edited.bytes, add_dependencies(edited.bytes, added));
    return {};
}

}  // namespace

Result<EditedPackage> add_exports_by_copy(ByteView bytes, size_t source, std::span<const std::string> names,
                                          std::optional<std::span<const size_t>> outers) {
    const CopyRequest request{source, names, outers};
    MARL_TRY(const ZenPackage package, parse_zen_package(bytes));
    MARL_TRY(check_request(package, request));

    std::vector<std::string> name_map = package.names;
    const std::vector<MappedName> mapped_names = map_names(name_map, names);
    // This must come before the splice, which takes the sum of the export sizes as the end of the
    // data and so needs data without gaps.
    MARL_TRY(const Bytes with_names, write_package_extending_names(bytes, package, name_map, {}));

    EditedPackage edited;
    MARL_TRY(edited.bytes, splice_copies(with_names, request, mapped_names));
    edited.indexes.resize(names.size());
    // `extend_dependants` reads these indexes, so they are set before it runs. They follow the
    // order of `names`.
    std::iota(edited.indexes.begin(), edited.indexes.end(), package.export_map.size());
    MARL_TRY(extend_dependants(edited, source, package.export_map.size()));
    return edited;
}

}  // namespace marl::uasset
