/*
 * Takes a package apart into consecutive views and joins such views into a new package, with the
 * offsets in its summary rewritten to match. Splitting copies nothing, so the original bytes must
 * outlive the sections. The rest handles the table that tells which dependency entries belong to
 * an export. Lengths are unsigned differences of offsets, so they count on the order that
 * `parse_zen_package` enforces.
 */
#include "marl-uasset/package/sections.hpp"

#include <limits>
#include <numeric>

#include "marl-base/cursor.hpp"
#include "marl-base/out.hpp"

namespace marl::uasset {

Result<Sections> split_sections(const ZenPackage& package, ByteView bytes) {
    // Parsing puts the section offsets in order but does not compare them with the end of the
    // names.
    if (package.names_end > package.public_export_hashes_offset) {
        return invalid("en-tête zen", "noms jusqu'à {}, empreintes à {}", package.names_end,
                       package.public_export_hashes_offset);
    }
    // The last header piece ends at the header size, so this bounds them all.
    if (package.header_size > bytes.size()) return invalid("header size", "{} > {}", package.header_size, bytes.size());

    size_t start = 0;
    const auto up_to = [&](size_t end) {
        const ByteView piece = bytes.subspan(start, end - start);
        start = end;
        return piece;
    };
    // The members of a braced list are evaluated in order.
    return Sections{
        .summary = up_to(package.names_start),
        .names = up_to(package.names_end),
        .bulk_data_map = up_to(package.public_export_hashes_offset),
        .public_export_hashes = up_to(package.import_map_offset),
        .import_map = up_to(package.export_map_offset),
        .export_map = up_to(package.cell_import_map_offset),
        .cell_import_map = up_to(package.cell_export_map_offset),
        .cell_export_map = up_to(package.export_bundle_entries_offset),
        .export_bundle_entries = up_to(package.dependency_headers_offset),
        .dependency_headers = up_to(package.dependency_entries_offset),
        .dependency_entries = up_to(package.imported_package_names_offset),
        .imported_package_names = up_to(package.header_size),
        .data = {up_to(bytes.size())},
    };
}

Result<Bytes> join_sections(const Sections& sections, std::string_view what) {
    // In file order, which is not that of the summary's fields: the cell maps come before the
    // export bundles.
    const std::pair<size_t, ByteView> located[] = {
        {summary::public_export_hashes_at, sections.public_export_hashes},
        {summary::import_map_at, sections.import_map},
        {summary::export_map_at, sections.export_map},
        {summary::cell_import_map_at, sections.cell_import_map},
        {summary::cell_export_map_at, sections.cell_export_map},
        {summary::export_bundle_entries_at, sections.export_bundle_entries},
        {summary::dependency_headers_at, sections.dependency_headers},
        {summary::dependency_entries_at, sections.dependency_entries},
        {summary::imported_package_names_at, sections.imported_package_names},
    };
    size_t size = sections.summary.size() + sections.names.size() + sections.bulk_data_map.size();
    for (const auto& [field_at, section] : located) size += section.size();
    // Tested before the data is added, because only positions within the header are stored in 32
    // bits.
    if (size > std::numeric_limits<uint32_t>::max()) return invalid(what, "en-tête trop grand");
    for (const ByteView piece : sections.data) size += piece.size();

    Bytes out;
    out.reserve(size);
    put_bytes(out, sections.summary);
    put_bytes(out, sections.names);
    put_bytes(out, sections.bulk_data_map);
    for (const auto& [field_at, section] : located) {
        // The length so far is where the section will start, so it is stored before the bytes go
        // in. The summary was written first and must be whole, or there is no field to patch. An
        // empty section shares its offset with the next.
        store<uint32_t>(&out[field_at], out.size());
        put_bytes(out, section);
    }
    // Nothing but the header has been written yet. Export offsets count from its end, so they
    // still hold when it grows.
    store<uint32_t>(&out[summary::header_size_at], out.size());
    for (const ByteView piece : sections.data) put_bytes(out, piece);
    return out;
}

// The 64-bit start value keeps four large counts from wrapping.
uint64_t DependencyHeader::total() const { return std::accumulate(counts.begin(), counts.end(), uint64_t{0}); }

size_t dependency_header_count(const ZenPackage& package) {
    // The division drops a remainder: 45 bytes count as 2 headers.
    return (package.dependency_entries_offset - package.dependency_headers_offset) / dependency_header_size;
}

size_t dependency_entry_count(const ZenPackage& package) {
    return (package.imported_package_names_offset - package.dependency_entries_offset) / dependency_entry_size;
}

Result<DependencyHeader> read_dependency_header(const ZenPackage& package, ByteView bytes, size_t export_index) {
    Cursor cursor{bytes};
    // `export_index` must be below the header count, as the cursor covers the whole package and
    // not just this table.
    MARL_TRY(cursor.skip(package.dependency_headers_offset + dependency_header_size * export_index,
                         "dependency bundle header"));
    DependencyHeader header;
    MARL_TRY(header.first, cursor.read_i32("first entry"));
    for (uint32_t& count : header.counts) {
        MARL_TRY(count, cursor.read_u32("count"));
    }
    return header;
}

Result<DependencyHeader> read_checked_dependency_header(const ZenPackage& package, ByteView bytes, size_t export_index,
                                                        std::string_view what) {
    MARL_TRY(const DependencyHeader header, read_dependency_header(package, bytes, export_index));
    // Must precede the sum: -1 widened to 64 bits plus a total of 1 would wrap to 0 and pass.
    if (header.first < 0) return invalid(what, "premier index {}", header.first);
    const size_t available = dependency_entry_count(package);
    if (static_cast<uint64_t>(header.first) + header.total() > available) {
        return invalid(what, "{} + {} > {} entrées", header.first, header.total(), available);
    }
    return header;
}

void write_dependency_header(Bytes& out, const DependencyHeader& header) {
    // The same 20 bytes that `read_dependency_header` takes: the first entry, then the four
    // counts.
    put_u32(out, header.first);
    for (const uint32_t count : header.counts) put_u32(out, count);
}

}  // namespace marl::uasset
