#include "marl-uasset/package/zen_imports.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "marl-base/out.hpp"
#include "marl-iostore/names.hpp"
#include "marl-uasset/package/sections.hpp"

namespace marl::uasset {
namespace {

constexpr std::string_view what = "ajout zen";

// What the two fields of a package reference can count.
constexpr uint64_t imported_package_limit = uint64_t{1} << 30;
constexpr uint64_t imported_hash_limit = uint64_t{1} << 32;

template <class T>
size_t find_or_append(std::vector<T>& list, const T& value) {
    const auto position = static_cast<size_t>(std::ranges::find(list, value) - list.begin());
    if (position == list.size()) list.push_back(value);
    return position;
}

/// The dependency headers once export `grown` has `new_header`: the entries that followed its own have moved.
Result<Bytes> headers_after_growth(const ZenPackage& package, ByteView bytes, size_t grown,
                                   const DependencyHeader& old_header, const DependencyHeader& new_header) {
    const int64_t old_end = old_header.first + static_cast<int64_t>(old_header.total());
    const auto growth = static_cast<int64_t>(new_header.total() - old_header.total());
    Bytes headers;
    for (size_t index = 0; index < package.export_map.size(); ++index) {
        MARL_TRY(DependencyHeader header, read_dependency_header(package, bytes, index));
        if (header.first >= old_end) header.first = static_cast<int32_t>(header.first + growth);
        write_dependency_header(headers, index == grown ? new_header : header);
    }
    return headers;
}

}  // namespace

void write_imported_package_names(Bytes& out, std::span<const std::string> names) {
    std::vector<std::string> bases;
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
        edited.indexes.push_back(find_or_append(imports, ObjectIndex::of_package(package_at, hash_at)));
    }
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
    MARL_TRY(Sections sections, split_sections(package, bytes));
    const size_t header_count = dependency_header_count(package);
    if (header_count != package.export_map.size() || export_index >= header_count) {
        return invalid(what, "{} en-têtes de dépendances pour {} exports", header_count, package.export_map.size());
    }
    MARL_TRY(const DependencyHeader old_header, read_checked_dependency_header(package, bytes, export_index, what));
    MARL_TRY(const auto old_entries, read_dependency_bundles(package, bytes, export_index));

    std::array<std::vector<int32_t>, 4> by_kind;
    for (const DependencyEntry& entry : old_entries) by_kind[std::to_underlying(entry.kind)].push_back(entry.index);
    for (const Dependency& added : dependencies) find_or_append(by_kind[std::to_underlying(added.kind)], added.index);

    const size_t start = dependency_entry_size * static_cast<size_t>(old_header.first);
    DependencyHeader new_header{.first = old_header.first};
    Bytes entries;
    put_bytes(entries, sections.dependency_entries.first(start));
    for (size_t kind = 0; kind < by_kind.size(); ++kind) {
        new_header.counts[kind] = static_cast<uint32_t>(by_kind[kind].size());
        for (const int32_t index : by_kind[kind]) put_u32(entries, index);
    }
    put_bytes(entries, sections.dependency_entries.subspan(start + dependency_entry_size * old_entries.size()));

    MARL_TRY(const Bytes headers, headers_after_growth(package, bytes, export_index, old_header, new_header));
    sections.dependency_headers = headers;
    sections.dependency_entries = entries;
    return join_sections(sections, what);
}

}  // namespace marl::uasset
