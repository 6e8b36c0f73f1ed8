/*
 * Reads and writes the chunk that lists a container's packages, both ways in the same order of
 * fields, so a change to one side needs its like on the other. Package ids come first, then a byte
 * area with one fixed-size record per id, in the order of the ids, followed by the lists that the
 * records point to. Optional segment data, redirects and soft references come after. One cursor
 * runs through the bytes and each step starts where the last stopped, while the version, read near
 * the start, decides the form of the soft references at the end.
 */
#include "marl-iostore/container_header.hpp"

#include <algorithm>

#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"

namespace marl::iostore {
namespace {

constexpr uint32_t magic = 0x496F436E;
constexpr uint32_t oldest_version = 3;
constexpr uint32_t version_with_soft_references = 4;
constexpr uint32_t version_with_soft_reference_size = 5;
// Two list heads, each a 32-bit count and a 32-bit offset: 2 × 8 bytes.
constexpr size_t record_size = 16;
constexpr size_t id_size = sizeof(uint64_t);

/// Entries may point to the same lists, but a small header must not unfold into gigabytes that way.
constexpr size_t max_list_sharing = 64;

Result<std::vector<uint64_t>> read_ids(Cursor& cursor, const char* what) {
    MARL_TRY(const size_t count, cursor.read_count(id_size, what));
    std::vector<uint64_t> ids(count);
    for (uint64_t& id : ids) {
        MARL_TRY(id, cursor.read_u64("package id"));
    }
    return ids;
}

Result<Bytes> read_byte_array(Cursor& cursor, const char* what) {
    MARL_TRY(const size_t size, cursor.read_count(1, what));
    MARL_TRY(const ByteView bytes, cursor.take(size, what));
    return Bytes(bytes.begin(), bytes.end());
}

/// A list of a store entry is a count and an offset from that count's own position.
template <class Element>
Result<std::vector<Element>> read_list(Cursor& record, const char* count_label, const char* offset_label,
                                       const char* list_label) {
    // Noted before the count is read, as the offset is counted from here: a head at byte 8 with
    // offset 32 has its elements at byte 40.
    const size_t origin = record.pos;
    MARL_TRY(const size_t count, record.read_u32(count_label));
    MARL_TRY(const size_t offset, record.read_u32(offset_label));
    if (count == 0) return {};

    // A copy follows the offset, so that `record` stays just past this head, where the next one
    // begins.
    Cursor list = record;
    // An offset past the end is brought back to it, where no bytes are left to take.
    list.pos = std::min(origin + offset, record.data.size());
    MARL_TRY(const ByteView bytes, list.take(count * sizeof(Element), list_label));
    std::vector<Element> elements(count);
    // The list may start at any address, so it is copied byte by byte; 64-bit elements thus take
    // the machine's own byte order.
    std::ranges::copy(bytes, reinterpret_cast<uint8_t*>(elements.data()));
    return elements;
}

Result<std::vector<StoredPackage>> read_packages(Cursor& cursor) {
    MARL_TRY(const auto ids, read_ids(cursor, "package ids"));
    MARL_TRY(const Bytes area, read_byte_array(cursor, "store entries"));
    const auto too_many = [&] {
        return invalid("store entries", "{} paquets pour {} octets", ids.size(), area.size());
    };
    // Checked before memory is reserved for the packages: 3 ids need at least 48 bytes of records.
    if (ids.size() * record_size > area.size()) return too_many();

    Cursor records{area};
    std::vector<StoredPackage> packages;
    packages.reserve(ids.size());
    size_t list_bytes = 0;
    for (const uint64_t id : ids) {
        // Each call moves `records` by one head of 8 bytes, so the two calls, imports first, end
        // at the record of the next package.
        MARL_TRY(auto imports, read_list<uint64_t>(records, "imported count", "imported offset", "imported packages"));
        MARL_TRY(auto hashes, read_list<ShaderMapHash>(records, "shader count", "shader offset", "shader map hashes"));
        list_bytes += imports.size() * id_size + hashes.size() * sizeof(ShaderMapHash);
        // The sum counts a shared list once for each entry that points to it: an area of 1000
        // bytes may unfold into 64000 bytes of lists.
        if (list_bytes > max_list_sharing * area.size()) return too_many();
        packages.push_back({id, {std::move(imports), std::move(hashes)}});
    }
    return packages;
}

// Fills the three redirect fields of `header`. The name references are kept as stored, without a
// check that they point into `redirect_names`.
Result<> read_redirects(Cursor& cursor, ContainerHeader& header) {
    MARL_TRY(header.redirect_names, read_name_batch(cursor));
    MARL_TRY(const size_t localized_count, cursor.read_count(2 * id_size, "localized packages"));
    header.localized_packages.resize(localized_count);
    for (LocalizedPackage& package : header.localized_packages) {
        MARL_TRY(package.source, cursor.read_u64("source"));
        MARL_TRY(package.name, cursor.read_u64("name"));
    }
    MARL_TRY(const size_t redirect_count, cursor.read_count(3 * id_size, "package redirects"));
    header.package_redirects.resize(redirect_count);
    for (PackageRedirect& redirect : header.package_redirects) {
        MARL_TRY(redirect.source, cursor.read_u64("source"));
        MARL_TRY(redirect.target, cursor.read_u64("target"));
        MARL_TRY(redirect.name, cursor.read_u64("name"));
    }
    return {};
}

// Version 3 has no such section, version 4 starts it with the presence flag, and version 5 puts an
// offset and a size before that flag.
Result<std::optional<SoftReferences>> read_soft_references(Cursor& cursor, uint32_t version) {
    if (version < version_with_soft_references) return std::nullopt;
    if (version >= version_with_soft_reference_size) {
        // The offset is not needed: the section is read from just after these two fields, where
        // `put_soft_references` puts it.
        MARL_TRY(cursor.skip(sizeof(int64_t), "soft references offset"));
        MARL_TRY(const int64_t size, cursor.read_i64("soft references size"));
        if (size <= 0) return std::nullopt;
    }
    MARL_TRY(const uint32_t present, cursor.read_u32("has soft references"));
    if (present == 0) return std::nullopt;
    SoftReferences references;
    MARL_TRY(references.package_ids, read_ids(cursor, "soft package ids"));
    MARL_TRY(references.package_indices, read_byte_array(cursor, "soft package indices"));
    return references;
}

void put_ids(Bytes& out, std::span<const uint64_t> ids) {
    put_count(out, ids.size());
    for (const uint64_t id : ids) put_u64(out, id);
}

void put_byte_array(Bytes& out, ByteView bytes) {
    put_count(out, bytes.size());
    put_bytes(out, bytes);
}

// Records and lists grow in two buffers, because every list lies after the last record; they are
// joined once all the heads are known.
Bytes store_entries_area(std::span<const StoredPackage> packages) {
    Bytes area;
    Bytes lists;
    const auto put_list_head = [&](size_t count) {
        // Must be worked out before the count is put, while `area.size()` is still the head's own
        // position, and before the list's elements are added. With 2 packages, the first importing
        // one package, its import head at 0 gets 32 + 0 - 0 = 32, and its shader head at 8 gets 32
        // + 8 - 8 = 32, which is byte 40.
        const size_t offset = packages.size() * record_size + lists.size() - area.size();
        put_count(area, count);
        put_count(area, count == 0 ? 0 : offset);
    };
    for (const auto& [id, entry] : packages) {
        put_list_head(entry.imported_packages.size());
        for (const uint64_t imported : entry.imported_packages) put_u64(lists, imported);
        put_list_head(entry.shader_map_hashes.size());
        for (const ShaderMapHash& hash : entry.shader_map_hashes) put_bytes(lists, hash);
    }
    put_bytes(area, lists);
    return area;
}

// Version 3 has no place for soft references, so any that the header holds are left out.
void put_soft_references(Bytes& out, const ContainerHeader& header) {
    if (header.version < version_with_soft_references) return;
    Bytes section;
    // Written even when there are no references, so that in version 5 the section has a size of at
    // least 4 bytes.
    put_u32(section, header.soft_references ? 1 : 0);
    if (header.soft_references) {
        put_ids(section, header.soft_references->package_ids);
        put_byte_array(section, header.soft_references->package_indices);
    }
    if (header.version >= version_with_soft_reference_size) {
        // The section starts after this field and the next: with 100 bytes already out, the offset
        // is 116. The size is known only because the section was built apart.
        put_u64(out, out.size() + 2 * sizeof(int64_t));
        put_u64(out, section.size());
    }
    put_bytes(out, section);
}

}  // namespace

Result<ContainerHeader> parse_container_header(ByteView bytes) {
    Cursor cursor{bytes};
    MARL_TRY(const uint32_t start, cursor.read_u32("container header magic"));
    if (start != magic) return unsupported("en-tête de conteneur antérieur à UE 5");
    ContainerHeader header;
    MARL_TRY(header.version, cursor.read_u32("container header version"));
    if (header.version < oldest_version || header.version > version_with_soft_reference_size) {
        return unsupported("en-tête de conteneur version {}", header.version);
    }
    MARL_TRY(header.container_id, cursor.read_u64("container id"));
    MARL_TRY(header.packages, read_packages(cursor));
    MARL_TRY(header.optional_segment_package_ids, read_ids(cursor, "optional segment packages"));
    MARL_TRY(header.optional_segment_entries, read_byte_array(cursor, "optional segment entries"));
    MARL_TRY(read_redirects(cursor, header));
    MARL_TRY(header.soft_references, read_soft_references(cursor, header.version));
    return header;
}

// The version is written as it stands; `parse_container_header` takes back only 3 to 5.
Bytes write_container_header(const ContainerHeader& header) {
    Bytes out;
    put_u32(out, magic);
    put_u32(out, header.version);
    put_u64(out, header.container_id);
    put_count(out, header.packages.size());
    for (const StoredPackage& package : header.packages) put_u64(out, package.id);
    put_byte_array(out, store_entries_area(header.packages));
    put_ids(out, header.optional_segment_package_ids);
    put_byte_array(out, header.optional_segment_entries);
    write_name_batch(out, header.redirect_names);
    put_count(out, header.localized_packages.size());
    for (const auto& [source, name] : header.localized_packages) {
        for (const uint64_t value : {source, name}) put_u64(out, value);
    }
    put_count(out, header.package_redirects.size());
    for (const auto& [source, target, name] : header.package_redirects) {
        for (const uint64_t value : {source, target, name}) put_u64(out, value);
    }
    put_soft_references(out, header);
    return out;
}

}  // namespace marl::iostore
