/*
 * Reads a package header into a `ZenPackage` and answers questions about the package's bytes.
 * Parsing goes from the summary to the names and then to the tables, which need the offsets of the
 * first and the text of the second. The order of the offsets is checked once, and later length
 * computations rest on it. Bulk entries, export bundles and dependencies are decoded on demand,
 * from the parsed package together with its bytes.
 */
#include "marl-uasset/package/zen.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "marl-base/cursor.hpp"
#include "marl-base/number_list.hpp"
#include "marl-base/text.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/package/sections.hpp"

namespace marl::uasset {
namespace {

// Sticks at the largest value instead of wrapping, so that a huge offset stays out of range for
// the check in `export_bytes`.
uint64_t saturating_add(uint64_t a, uint64_t b) { return a + std::min(b, std::numeric_limits<uint64_t>::max() - a); }

/// A negative offset becomes huge, and so breaks the order of the sections.
size_t widen(int32_t offset) { return static_cast<size_t>(int64_t{offset}); }

Result<> read_section_offsets(Cursor& cursor, ZenPackage& package) {
    // The two cell offsets are not here: they are stored last, though their sections lie between
    // the export map and the export bundles.
    const std::array stored_order{
        &package.public_export_hashes_offset,  &package.import_map_offset,         &package.export_map_offset,
        &package.export_bundle_entries_offset, &package.dependency_headers_offset, &package.dependency_entries_offset,
        &package.imported_package_names_offset};
    for (size_t i = 0; i < stored_order.size(); ++i) {
        MARL_TRY(const int32_t offset, cursor.read_i32("section offset"));
        if (offset < 0) return invalid("section offset", "n°{} = {}", i, offset);
        *stored_order[i] = widen(offset);
    }
    // A negative value is not refused at once: widened, it exceeds the header size and fails the
    // order test below.
    MARL_TRY(const int32_t cell_imports, cursor.read_i32("cell import map offset"));
    MARL_TRY(const int32_t cell_exports, cursor.read_i32("cell export map offset"));
    package.cell_import_map_offset = widen(cell_imports);
    package.cell_export_map_offset = widen(cell_exports);

    const std::array file_order{package.public_export_hashes_offset,
                                package.import_map_offset,
                                package.export_map_offset,
                                package.cell_import_map_offset,
                                package.cell_export_map_offset,
                                package.export_bundle_entries_offset,
                                package.dependency_headers_offset,
                                package.dependency_entries_offset,
                                package.imported_package_names_offset,
                                package.header_size};
    // Equal neighbours pass, so a section may be empty. Ending with the header size keeps the
    // sections inside the header, and later subtractions of one offset from a following one cannot
    // wrap.
    if (!std::is_sorted(file_order.begin(), file_order.end())) {
        return invalid("en-tête zen", "sections dans le désordre : {}", number_list(file_order));
    }
    return {};
}

Result<> read_summary_and_names(ByteView bytes, ZenPackage& package) {
    Cursor cursor{bytes};
    MARL_TRY(const uint32_t versioned, cursor.read_u32("has versioning info"));
    if (versioned != 0) return unsupported("paquet zen versionné (le jeu cuit sans version)");
    MARL_TRY(package.header_size, cursor.read_u32("header size"));
    // `parse_zen_package` cuts the bytes at this size, so it must be known to fit.
    if (package.header_size > bytes.size()) return invalid("header size", "{} > {}", package.header_size, bytes.size());
    // Only a reference into the names, which becomes text once they are read.
    MARL_TRY(const MappedName name, cursor.read_mapped_name());
    MARL_TRY(package.package_flags, cursor.read_u32("package flags"));
    MARL_TRY(package.cooked_header_size, cursor.read_u32("cooked header size"));
    MARL_TRY(read_section_offsets(cursor, package));

    package.names_start = cursor.pos;
    MARL_TRY(package.names, iostore::read_name_batch(cursor));
    package.names_end = cursor.pos;
    package.name = iostore::name_text(package.names, name);
    return {};
}

/// Places the cursor at a section of equal entries and counts them.
Result<size_t> enter_section(Cursor& header, size_t start, size_t end, size_t entry_size, std::string_view what) {
    // Both offsets have passed the order test. With entries of 72 bytes, a length of 216 gives 3,
    // and 220 is refused.
    const size_t length = end - start;
    if (length % entry_size != 0) return invalid(what, "{} octets, pas un multiple de {}", length, entry_size);
    header.pos = start;
    return length / entry_size;
}

Result<ObjectIndex> read_object_index(Cursor& header, std::string_view what) {
    MARL_TRY(const uint64_t stored, header.read_u64(what));
    return ObjectIndex::decode(stored);
}

Result<> read_imports(Cursor& header, ZenPackage& package) {
    MARL_TRY(const size_t hash_count,
             enter_section(header, package.public_export_hashes_offset, package.import_map_offset, sizeof(uint64_t),
                           "imported public export hashes"));
    package.imported_public_export_hashes.resize(hash_count);
    for (uint64_t& hash : package.imported_public_export_hashes) {
        MARL_TRY(hash, header.read_u64("export hash"));
    }
    MARL_TRY(const size_t import_count, enter_section(header, package.import_map_offset, package.export_map_offset,
                                                      sizeof(uint64_t), "import map"));
    package.import_map.resize(import_count);
    for (ObjectIndex& imported : package.import_map) {
        MARL_TRY(imported, read_object_index(header, "import"));
    }
    return {};
}

Result<> read_exports(Cursor& header, ZenPackage& package) {
    MARL_TRY(const size_t count, enter_section(header, package.export_map_offset, package.cell_import_map_offset,
                                               export_entry::size, "export map"));
    package.export_map.resize(count);
    // The fields are read in stored order and must add up to 72 bytes, or the next entry would be
    // read from the wrong place.
    for (ExportEntry& entry : package.export_map) {
        MARL_TRY(entry.cooked_serial_offset, header.read_u64("cooked serial offset"));
        MARL_TRY(entry.cooked_serial_size, header.read_u64("cooked serial size"));
        MARL_TRY(const MappedName name, header.read_mapped_name());
        MARL_TRY(entry.outer, read_object_index(header, "outer"));
        MARL_TRY(entry.class_index, read_object_index(header, "class"));
        MARL_TRY(entry.super_index, read_object_index(header, "super"));
        MARL_TRY(entry.template_index, read_object_index(header, "template"));
        MARL_TRY(entry.public_export_hash, header.read_u64("public export hash"));
        MARL_TRY(entry.object_flags, header.read_u32("object flags"));
        MARL_TRY(header.skip(4, "filter flags + padding"));
        entry.name = iostore::name_text(package.names, name);
        // The stored offset counts from the end of the header: 200 after a header of 1000 bytes
        // means 1200.
        entry.data_start = saturating_add(package.header_size, entry.cooked_serial_offset);
    }
    return {};
}

Result<> read_imported_package_names(Cursor& header, ZenPackage& package) {
    // No bytes at all means no imported packages, and then there is no name batch to read.
    if (package.imported_package_names_offset == package.header_size) return {};
    header.pos = package.imported_package_names_offset;
    MARL_TRY(const auto bases, iostore::read_name_batch(header));
    // The numbers come after the whole batch, one for each name in the same order.
    for (uint32_t i = 0; i < bases.size(); ++i) {
        MARL_TRY(const uint32_t number, header.read_u32("imported package number"));
        package.imported_package_names.push_back(iostore::name_text(bases, i, number));
    }
    return {};
}

bool export_differs(PackageView before, PackageView after, size_t index) {
    const auto old_data = export_bytes(before.package, before.bytes, index);
    const auto new_data = export_bytes(after.package, after.bytes, index);
    // Readable on one side only, as when an export was added or removed.
    if (old_data.has_value() != new_data.has_value()) return true;
    if (old_data && !std::ranges::equal(*old_data, *new_data)) return true;
    // Reached with equal data, or with none on either side. A rename still counts, and the bound
    // keeps the index inside both maps.
    return index < std::min(before.package.export_map.size(), after.package.export_map.size()) &&
           before.package.export_map[index].name != after.package.export_map[index].name;
}

}  // namespace

Result<ZenPackage> parse_zen_package(ByteView bytes) {
    ZenPackage package;
    MARL_TRY(read_summary_and_names(bytes, package));
    // Ends with the header, so that no table is read on into the export data.
    Cursor header{bytes.first(package.header_size)};
    MARL_TRY(read_imports(header, package));
    MARL_TRY(read_exports(header, package));
    // The views are dropped: the calls are there to fail the parse when an export lies outside the
    // bytes.
    for (size_t i = 0; i < package.export_map.size(); ++i) MARL_TRY(export_bytes(package, bytes, i));
    MARL_TRY(read_imported_package_names(header, package));
    return package;
}

std::vector<uint64_t> imported_package_ids(const ZenPackage& package) {
    std::vector<uint64_t> ids;
    // Same order as the names, so the position in a `Package` reference fits both lists.
    for (const std::string& name : package.imported_package_names) ids.push_back(iostore::package_id_from_name(name));
    return ids;
}

Result<ByteView> export_bytes(const ZenPackage& package, ByteView bytes, size_t export_index) {
    if (export_index >= package.export_map.size()) return invalid("export", "{}", export_index);
    const ExportEntry& entry = package.export_map[export_index];
    // Parsing never yields a start below the header size, so the first test is for entries filled
    // in otherwise. A saturated start fails the second.
    if (entry.data_start < package.header_size || !fits_in(entry.data_start, entry.cooked_serial_size, bytes.size())) {
        return invalid("export", "{} hors du paquet", entry.name);
    }
    return bytes.subspan(entry.data_start, entry.cooked_serial_size);
}

// The map has no offset of its own in the summary: it takes up the space from the end of the names
// to the hashes.
Result<BulkDataMap> read_bulk_data_map(const ZenPackage& package, ByteView bytes) {
    const size_t end = std::min(package.public_export_hashes_offset, bytes.size());
    if (end < package.names_end) return truncated("bulk data", package.names_end, 0, 0);
    Cursor cursor{bytes.first(end)};
    cursor.pos = package.names_end;
    MARL_TRY(const uint64_t padding, cursor.read_u64("bourrage"));
    MARL_TRY(cursor.skip(padding, "bourrage"));
    MARL_TRY(const uint64_t size, cursor.read_u64("taille"));
    // The entries must fill the rest exactly. In a space of 84 bytes, 8 for the padding length, 4
    // of padding and 8 for the size leave 64, thus 2 entries.
    if (size % bulk_entry::size != 0 || size != cursor.remaining()) {
        return invalid("bulk data", "{} octets à {}, empreintes à {}", size, cursor.pos, end);
    }
    return BulkDataMap{.offset = cursor.pos, .count = size / bulk_entry::size};
}

Result<std::vector<ExportBundleEntry>> read_export_bundle(const ZenPackage& package, ByteView bytes) {
    Cursor cursor{bytes};
    MARL_TRY(cursor.skip(package.export_bundle_entries_offset, "export bundle"));
    // The cursor stands at the start of the bundle, so the difference is its length; a remainder
    // below 8 bytes is ignored.
    std::vector<ExportBundleEntry> entries((package.dependency_headers_offset - cursor.pos) / export_bundle_entry_size);
    for (ExportBundleEntry& entry : entries) {
        MARL_TRY(entry.export_index, cursor.read_u32("export bundle"));
        MARL_TRY(const uint32_t command, cursor.read_u32("export bundle"));
        entry.command = static_cast<ExportCommand>(command);
    }
    return entries;
}

Result<std::vector<DependencyEntry>> read_dependency_bundles(const ZenPackage& package, ByteView bytes,
                                                             size_t export_index) {
    constexpr std::string_view what = "dépendances";
    const size_t header_count = dependency_header_count(package);
    // Headers are found by export index, which only works with exactly one for each export.
    if (header_count != package.export_map.size() || export_index >= header_count) {
        return invalid(what, "{} en-têtes pour {} exports", header_count, package.export_map.size());
    }
    MARL_TRY(const DependencyHeader header, read_checked_dependency_header(package, bytes, export_index, what));

    Cursor cursor{bytes};
    // `first` counts entries of 4 bytes: with the table at 900, a first of 3 starts at 912. The
    // checked read has already refused a negative one.
    MARL_TRY(cursor.skip(package.dependency_entries_offset + dependency_entry_size * widen(header.first),
                         "dependency entry"));
    std::vector<DependencyEntry> entries;
    entries.reserve(header.total());
    // Entries do not store their kind; it follows from their place. Counts of 2, 0, 1 and 0 make
    // two entries of kind 0, then one of kind 2.
    for (size_t kind = 0; kind < header.counts.size(); ++kind) {
        for (uint32_t i = 0; i < header.counts[kind]; ++i) {
            // Taken before the read moves the cursor, so it is the entry's own position in the
            // package.
            const size_t offset = cursor.pos;
            MARL_TRY(const int32_t index, cursor.read_i32("dependency"));
            entries.push_back({.offset = offset, .index = index, .kind = static_cast<DependencyKind>(kind)});
        }
    }
    return entries;
}

std::optional<size_t> find_changed_export(ExportRange& range, PackageView before, PackageView after) {
    while (range.next < range.end) {
        // Advanced before the comparison, so that the next call goes on after the export returned.
        // From 0, with only export 2 changed, this returns 2 and leaves `next` at 3.
        const size_t index = range.next++;
        if (export_differs(before, after, index)) return index;
    }
    return std::nullopt;
}

}  // namespace marl::uasset
