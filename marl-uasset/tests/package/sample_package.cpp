/*
 * Serialises a SamplePackage by hand, in the order in which the sections lie in the file. bytes()
 * reserves the fixed header, appends one section after another and records each start in its
 * header field as it goes, so the order of the calls is the layout. The export data comes last,
 * and its offsets count from the end of the header.
 */
#include "marl-uasset/tests/package/sample_package.hpp"

#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"

namespace marl::uasset {
namespace {

void put_export_map(Bytes& out, const SamplePackage& package) {
    std::vector<uint64_t> offsets(package.exports.size());
    uint64_t next = 0;
    // Offsets follow the order of the data, while the entries below are written in the order of
    // the exports. For the default sample, export 2 is at 0 and export 0 at 9.
    for (const size_t index : package.data_order) {
        offsets[index] = next;
        next += package.exports[index].data.size();
    }
    for (size_t index = 0; index < offsets.size(); ++index) {
        const SampleExport& entry = package.exports[index];
        put_u64(out, offsets[index]);
        put_u64(out, entry.data.size());
        put_u32(out, entry.name.index);
        put_u32(out, entry.name.number);
        // The outer, class, super and template in turn; all bits set means none.
        for (const uint64_t reference : {entry.outer, package.imports[0], ~uint64_t{0}, package.imports[1]}) {
            put_u64(out, reference);
        }
        put_u64(out, entry.public_hash);
        put_u32(out, entry.flags);
        put_u32(out, 0x0102'0304);  // filter flags and padding
    }
}

// Writes the 20-byte headers at once but returns the entries, because all headers precede them.
// Each header starts with the number of entries gathered so far.
Bytes put_dependency_headers(Bytes& out, const SamplePackage& package) {
    Bytes entries;
    for (const SampleExport& entry : package.exports) {
        put_count(out, entries.size() / 4);
        for (const auto& kind : entry.dependencies) {
            put_count(out, kind.size());
            put_bytes(entries, raw_bytes(kind));
        }
    }
    return entries;
}

}  // namespace

Bytes SamplePackage::bytes() const {
    Bytes out(60);
    // Must be called just before its section is appended, since it stores the current size.
    const auto mark = [&](size_t field) { store<uint32_t>(&out[field], out.size()); };
    store<uint32_t>(&out[8], 0x4000'0000);  // name 0, under bits that are not part of the index
    store<uint32_t>(&out[16], 0x8000'2200);
    store<uint32_t>(&out[20], 1234);
    iostore::write_name_batch(out, names);
    put_u64(out, 3);
    put_bytes(out, as_bytes("pad"));
    put_u64(out, bulk_map_size);
    out.resize(out.size() + bulk_map_size, 0xB7);
    mark(24);
    put_bytes(out, raw_bytes(hashes));
    mark(28);
    put_bytes(out, raw_bytes(imports));
    mark(32);
    put_export_map(out, *this);
    mark(52);
    put_bytes(out, as_bytes("cell imports"));
    mark(56);
    put_bytes(out, as_bytes("cell exports"));
    mark(36);
    put_bytes(out, raw_bytes(bundle));
    mark(40);
    const Bytes dependency_entries = put_dependency_headers(out, *this);
    mark(44);
    put_bytes(out, dependency_entries);
    mark(48);
    std::vector<std::string> bases;
    for (const auto& imported : imported_packages) bases.push_back(imported.first);
    // Without imported packages the section is left empty, with no name batch at all.
    if (!bases.empty()) iostore::write_name_batch(out, bases);
    for (const auto& imported : imported_packages) put_u32(out, imported.second);
    mark(4);
    for (const size_t index : data_order) put_bytes(out, as_bytes(exports[index].data));
    // Bytes after the last export that belong to none of them.
    put_bytes(out, as_bytes("tail"));
    return out;
}

}  // namespace marl::uasset
