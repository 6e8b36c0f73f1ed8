/*
 * Lays a linked package out as one buffer: the summary, then names, the tables in a fixed order,
 * and last the data of the exports. The start of a table is stored in the summary just when the
 * buffer has grown to it, so the order of the writes is the layout and a table can only move
 * together with its mark. Offsets in the summary count from the start of the buffer, those of the
 * exports from the end of the header.
 */
#include "standin/cook/zen_header.hpp"

#include "marl-base/math.hpp"
#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"

namespace standin {
namespace {

namespace summary = uasset::summary;

constexpr size_t package_flags_at = 16;
constexpr size_t cooked_header_size_at = 20;

void put_bulk_map(Bytes& out, std::span<const BulkEntry> entries) {
    // The map starts at a multiple of 8, after a count of the padding bytes. With 83 bytes so far
    // the padding is 5, and 83 + 8 for the count + 5 gives 96.
    const size_t padding = align_up(out.size(), sizeof(uint64_t)) - out.size();
    put_u64(out, padding);
    out.resize(out.size() + padding);
    put_u64(out, entries.size() * uasset::bulk_entry::size);
    for (const BulkEntry& entry : entries) {
        put_u64(out, entry.offset);
        put_u64(out, UINT64_MAX);  // No duplicate.
        put_u64(out, entry.size);
        put_u64(out, entry.flags);
    }
}

void put_export_map(Bytes& out, std::span<const LinkedExport> exports) {
    // Follows the order in which write_zen_package appends the data: sizes 10 and 6 give offsets 0
    // and 10.
    uint64_t offset = 0;
    for (const LinkedExport& entry : exports) {
        put_u64(out, offset);
        put_u64(out, entry.data.size());
        put_u32(out, entry.name.index);
        put_u32(out, entry.name.number);
        for (const auto index : {entry.outer, entry.class_index, entry.super_index, entry.template_index}) {
            put_u64(out, index.encode());
        }
        put_u64(out, entry.public_export_hash);
        put_u32(out, entry.flags);
        put_u32(out, 0);  // Loaded by clients and servers alike.
        offset += entry.data.size();
    }
}

void put_dependency_headers(Bytes& out, std::span<const LinkedExport> exports) {
    // Index of an export's first entry in the list that all exports share. If the first has 2
    // dependencies and the next 3, they get 0 and 2. The list must be written in this same order
    // of exports and kinds.
    size_t first = 0;
    for (const LinkedExport& entry : exports) {
        put_count(out, first);
        for (const auto& of_kind : entry.dependencies) {
            put_count(out, of_kind.size());
            first += of_kind.size();
        }
    }
}

void put_imported_packages(Bytes& out, std::span<const std::string> packages) {
    std::vector<std::string> bases;
    std::vector<uint32_t> numbers;
    for (const std::string& package : packages) {
        const auto [base, number] = iostore::split_number(package);
        bases.emplace_back(base);
        numbers.push_back(number);
    }
    iostore::write_name_batch(out, bases);
    put_bytes(out, raw_bytes(numbers));
}

}  // namespace

Bytes write_zen_package(const LinkedPackage& package) {
    Bytes out(summary::size);
    // Takes the address anew at each call, since growing the buffer can move it.
    const auto mark = [&](size_t field) { store<uint32_t>(&out[field], static_cast<uint32_t>(out.size())); };
    store<MappedName>(&out[summary::name_at], package.name);
    store<uint32_t>(&out[package_flags_at], package.flags);

    iostore::write_name_batch(out, package.names);
    put_bulk_map(out, package.bulk_map);
    mark(summary::public_export_hashes_at);
    put_bytes(out, raw_bytes(package.imported_hashes));
    mark(summary::import_map_at);
    for (const uasset::ObjectIndex import : package.import_map) put_u64(out, import.encode());
    mark(summary::export_map_at);
    put_export_map(out, package.exports);
    // Both cell maps are empty, so three marks in a row store the same offset.
    mark(summary::cell_import_map_at);
    mark(summary::cell_export_map_at);
    mark(summary::export_bundle_entries_at);
    put_bytes(out, raw_bytes(package.bundle));
    mark(summary::dependency_headers_at);
    put_dependency_headers(out, package.exports);
    mark(summary::dependency_entries_at);
    for (const LinkedExport& entry : package.exports) {
        for (const auto& of_kind : entry.dependencies) put_bytes(out, raw_bytes(of_kind));
    }
    mark(summary::imported_package_names_at);
    put_imported_packages(out, package.imported_packages);
    // Comes before the export data, which the header size leaves out.
    mark(summary::header_size_at);
    mark(cooked_header_size_at);

    for (const LinkedExport& entry : package.exports) put_bytes(out, entry.data);
    return out;
}

}  // namespace standin
