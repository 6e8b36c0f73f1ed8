/*
 * Serialises enum and struct schemas into one uncompressed usmap file. The records are written
 * first, and each name in them becomes an index into a shared name table, which is then emitted in
 * front of the records. That table holds views, not copies, so the schemas must stay alive and
 * unchanged until it has been turned into bytes. Counts and name lengths that are stored in 16
 * bits are cut at 65535, and the excess is dropped.
 */
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <utility>

#include "marl-base/out.hpp"
#include "marl-uasset/property/usmap.hpp"

namespace marl::uasset {
namespace {

/// Appends a 16-bit count, and returns how many items it stands for.
size_t put_capped_count(Bytes& out, size_t count) {
    // With 70000 items this writes 65535, so the caller must then write exactly the returned
    // number or the reader loses its place.
    const size_t kept = std::min<size_t>(count, std::numeric_limits<uint16_t>::max());
    put_u16(out, static_cast<uint16_t>(kept));
    return kept;
}

/// The names of a file, numbered in the order of their first use. The texts are borrowed.
class NameTable {
public:
    void put_ref(Bytes& out, const std::string& name) {
        // The candidate index is the size before the push, which keeps each index equal to the
        // position in names_. A known name leaves the table alone: "A", "B", "A" gives 0, 1, 0.
        const auto [entry, is_new] = indexes_.try_emplace(name, static_cast<uint32_t>(names_.size()));
        if (is_new) names_.push_back(name);
        put_u32(out, entry->second);
    }

    void put_ref(Bytes& out, const std::optional<std::string>& name) {
        if (name) return put_ref(out, *name);
        put_u32(out, usmap_no_name);
    }

    [[nodiscard]] Bytes to_bytes() const {
        Bytes out;
        put_count(out, names_.size());
        for (const std::string_view name : names_) {
            const std::string_view kept = name.substr(0, put_capped_count(out, name.size()));
            out.insert(out.end(), kept.begin(), kept.end());
        }
        return out;
    }

private:
    std::vector<std::string_view> names_;
    std::unordered_map<std::string_view, uint32_t> indexes_;
};

void write_property_type(Bytes& out, NameTable& names, const PropType& type) {
    // Children come before the name: an array of a named struct is the array kind, the struct
    // kind, then the name index.
    put_u8(out, std::to_underlying(type.kind));
    for (const PropType& child : type.children) write_property_type(out, names, child);
    if (type.kind == PropKind::Struct || type.kind == PropKind::Enum) names.put_ref(out, type.name);
}

void write_enum(Bytes& out, NameTable& names, const EnumSchema& written) {
    names.put_ref(out, written.name);
    // Entries past the cap are skipped whole, so their names do not enter the table either.
    const size_t count = put_capped_count(out, written.entries.size());
    for (const EnumEntry& entry : std::span{written.entries}.first(count)) {
        put_u64(out, entry.value);
        names.put_ref(out, entry.name);
    }
}

void write_struct(Bytes& out, NameTable& names, const StructSchema& written) {
    names.put_ref(out, written.name);
    names.put_ref(out, written.super_name);
    put_u16(out, written.slot_count);
    const size_t count = put_capped_count(out, written.props.size());
    for (const PropSchema& prop : std::span{written.props}.first(count)) {
        put_u16(out, prop.index);
        put_u8(out, prop.array_dim);
        names.put_ref(out, prop.name);
        write_property_type(out, names, prop.prop_type);
    }
}

}  // namespace

Bytes write_usmap(std::span<const EnumSchema> enums, std::span<const StructSchema> structs) {
    // The records come first: the name block in front of them is only known once they are written.
    NameTable names;
    Bytes records;
    put_count(records, enums.size());
    for (const EnumSchema& written : enums) write_enum(records, names, written);
    put_count(records, structs.size());
    for (const StructSchema& written : structs) write_struct(records, names, written);
    const Bytes name_block = names.to_bytes();
    const auto body_size = static_cast<uint32_t>(name_block.size() + records.size());

    Bytes file;
    put_u16(file, usmap_magic);
    put_u8(file, usmap_written_version);
    put_u32(file, 0);          // no versioning block
    put_u8(file, 0);           // no compression
    put_u32(file, body_size);  // as stored
    // Decompressed size, equal to the stored size because nothing is compressed.
    put_u32(file, body_size);
    put_bytes(file, name_block);
    put_bytes(file, records);
    return file;
}

Bytes write_usmap(const Schema& schema) {
    // These copies own the texts that the name table borrows, so they must outlive the call below.
    std::vector<EnumSchema> enums;
    for (const auto& [name, entries] : schema.enums) enums.push_back({name, entries});
    std::vector<StructSchema> structs;
    for (const auto& [name, written] : schema.structs) structs.push_back(written);
    return write_usmap(enums, structs);
}

}  // namespace marl::uasset
